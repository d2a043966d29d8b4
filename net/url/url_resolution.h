// UrlResolution: the player's parsed form of one URL, held by everything that loads, compares or reports a
// URL. It keeps the URL text and, split out of it, a kind (the family of the scheme), a host, a port and a
// path. Parsing never fails: any text gives a record, of the local-file kind when no known scheme is found.
// Also here: a local path turned into a "file:" URL, a relative URL resolved against a base, IP-literal hosts
// rewritten into their canonical text, the domain of a URL as the security model compares it and the page
// domain. Texts are 8-bit (UTF-8 for content of version 6 and later, the system code page before) and end at
// their first NUL; any length is handled with size_t offsets, and a text that cannot be stored ends the
// process through the too-large-allocation abort.
#pragma once

#include <cstdint>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

class UrlResolution {
 public:
  // The kinds are stored and compared by the security model: below kLocalFile a network URL with a server
  // host; kApp and kAppStorage the application's own schemes.
  enum Kind : int32_t {
    kHttp = 0,        // "http:", "https:"
    kFtp = 1,         // "ftp:"
    kLocalFile = 2,   // "file:" and any text without a known scheme
    kRtmp = 3,        // "rtmp:", "rtmpt:", "rtmps:", "rtmfp:"
    kServerPath = 4,  // a path that names a network server (\\srv.example.com\share)
    kApp = 5,         // "app:/"
    kAppStorage = 6,  // "app-storage:/"
    kAd = 7,          // "ad://"
  };

  // The cleared record: empty strings, both ports 80, kind kLocalFile.
  UrlResolution() = default;
  // clear, then set.
  UrlResolution(const char* text, const UrlResolution* base, bool resolveRelative);
  UrlResolution(const UrlResolution& other) = default;
  UrlResolution& operator=(const UrlResolution& other) = default;

  // Frees the strings and restores the cleared values.
  void clear();
  // For text that may be a local path (the root movie, file references): url = pathToUrl(text), then split.
  // encodingFlag 1: the text is UTF-8.
  void parse(const char* text, int32_t encodingFlag, bool keepQueryChars);
  // The common entry, for text that is already a URL. With a base, kind first takes the base's kind; with a
  // base and resolveRelative, the text is resolved against the base's URL. IP-literal hosts are made
  // canonical, then the URL is split.
  void set(const char* text, const UrlResolution* base, bool resolveRelative);
  // Fills kind, host, serverHost, path and both ports from url; kind keeps its value when the text has no
  // known scheme.
  void split();

  // Whether relative URLs resolve against this one by path segments.
  bool isHierarchical() const;
  // serverHost for the http and ftp kinds, host otherwise.
  const VexilString& getHost() const;
  // The domain string the security model compares: "local" for kLocalFile, else the player's domain of the
  // URL (the exact host with `exact`, else the superdomain). The caller makes the exact-domain choice of its
  // security context.
  void getDomainName(VexilString* out, bool exact) const;
  // Scheme and host only ("https://a.example:8443/"), for kHttp; false otherwise or when it does not match.
  bool extractPageDomain(UrlResolution* out) const;

  // Move url, host and path between the system code page and UTF-8 when a movie's version crosses 6; a field
  // whose conversion yields nothing keeps its text. With markChanged each converted field sets
  // encodingChanged.
  void convertToUtf8(bool markChanged);
  void convertToSystemCodePage(bool markChanged);

  // A local path (or a URL, passed through) as URL text.
  static VexilString pathToUrl(const char* text, int32_t encodingFlag, bool keepQueryChars);
  // Rewrites an http, https, ftp or xmlsocket URL whose host is an IP literal into the canonical text of the
  // address; answers whether it rewrote.
  static bool canonicalizeIpHost(VexilString* urlText);
  // Host (a bracketed IPv6 literal taken whole) up to NUL, '/' or ':', and the decimal port after a ':'
  // (-1 without ':', 0 without digits). Answers the position after them, or null for a '[' without ']'.
  static const char* splitHostPort(const char* text, VexilString* outHost, int32_t* outPort);
  // A bare host as an "http://" URL (IP literals canonical); text with a ':' outside brackets unchanged.
  static VexilString hostToHttpUrl(const char* hostText);
  // A ':' with no '[' before it.
  static bool hasColonOutsideBrackets(const char* text);
  // The local path of a URL text or of a path in the colon form of `path`; false (and out cleared) for a
  // null or empty text.
  static bool toLocalPath(const char* urlText, VexilString* out, bool lowerCase, bool decode);

  VexilString url;          // as set: resolved and IP hosts canonical, wrapper prefixes kept
  VexilString host;         // as a plain split sees it (may be a user name); the server for kServerPath
  VexilString serverHost;   // http and ftp kinds: the host after any user information
  VexilString path;         // after the authority; the decoded local path (colon form) for "file:"
  int32_t port = 80;        // explicit, else the kind's default
  int32_t serverPort = 80;  // http and ftp kinds: the port after the host that follows any user info, or -1
  int32_t kind = kLocalFile;
  bool encodingChanged = false;

 private:
  // The parts that split fills, at their cleared values.
  void clearParts();
  void splitFilePath(const char* afterScheme);
  void splitSchemeAndAuthority(const char* text, bool blob);
  void splitServerHostPort(const char* authority);
  void splitAuthority(const char* authority);
  void splitServerPath();

  // split gave the URL a host (possibly empty): relative URLs then resolve by path segments.
  bool hostAssigned_ = false;
};

// The player's domain of a URL text: for http, https, ftp, rtmp and xmlsocket URLs and paths that name a
// server, the host (IP literals canonical), shortened to its superdomain unless `exact`; other texts as
// they are.
VexilString domainOfUrl(const char* urlText, bool exact);

// The relative text resolved against the base text; `hierarchical` is the base's isHierarchical.
VexilString resolveRelativeUrl(const char* baseText, const char* relativeText, bool hierarchical);

}  // namespace coreplayer
