// Variables arrive from pages and servers in whatever shape they were written, so the decoder is lenient
// and bounded: a bad escape is dropped with at most the two characters after its '%', a UTF-8 sequence
// never reads past the end of the text, and nothing here fails.
#include "player/core/net/url_variables.h"

#include <cstring>

#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "player/core/util/utf16.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

bool isSpecialByte(int c) {
  return c == '%' || c == '&' || c == '+' || c == '=';
}

// How many characters a malformed escape at p consumes: the '%', the k valid digits, and one more when
// both characters after the '%' exist.
const char* skipBadEscape(const char* p, int k) {
  return p + 1 + k + (p[1] && p[2] ? 1 : 0);
}

void appendFromCodePage(VexilString& out, const VexilString& bytes) {
  char* utf8 = textEncodingToUtf8(bytes.c_str(), kTextSystemCodePage);
  out.appendCString(utf8);
  QZgc::systemFree(utf8);
}

bool hasHighBytes(const VexilString& s) {
  for (int32_t i = 0; i < s.length(); i++) {
    if (static_cast<uint8_t>(s.data()[i]) >= 0x80) return true;
  }
  return false;
}

// The "clicktag" parameter counts at the start of the text or right after '&' or ';'.
bool carriesClickTag(const char* text) {
  VexilString lower(text);
  lower.toLowerCase();
  const char* s = lower.c_str();
  for (const char* hit = findSubstring(s, "clicktag"); hit; hit = findSubstring(hit + 1, "clicktag")) {
    if (hit == s || hit[-1] == '&' || hit[-1] == ';') return true;
  }
  return false;
}

// "useCodepage", any character, then "true", all ASCII case ignored.
bool switchesCodepageOn(const char* text) {
  for (const char* p = text; *p; p++) {
    const char* after = matchPrefixNoCase(p, "useCodepage");
    if (after && *after && matchPrefixNoCase(after + 1, "true")) return true;
  }
  return false;
}

}  // namespace

const char* decodeUrlChar(const char* p, VexilString& out, int32_t version, bool useCodepage, bool keepNul,
                          bool keepSpecial, bool gather) {
  const uint8_t c = static_cast<uint8_t>(*p);
  if (version >= 6 && !useCodepage) {
    int n = utf8SequenceLength(c);
    if (n >= 2) {
      const char* q = p + 1;
      while (q < p + n && *q) q++;
      out.appendBytes(p, static_cast<int32_t>(q - p));
      return q;
    }
  }
  if (c == '+') {
    out.appendChar(keepSpecial ? '+' : ' ');
    return p + 1;
  }
  if (c != '%') {
    out.appendChar(c);
    return p + 1;
  }
  if (!p[1]) return p + 1;
  uint8_t d = 0;
  int k = decodeHexPair(p[1], p[2], &d);
  if (k < 2) return skipBadEscape(p, k);
  if ((d == 0 && (version > 8 || keepNul)) || (keepSpecial && isSpecialByte(d))) {
    out.appendThreeChars(p);
    return p + 3;
  }
  if (!gather) {
    out.appendChar(d);
    return p + 3;
  }
  VexilString run;
  run.appendChar(d);
  const char* q = p + 3;
  while (*q == '%') {
    uint8_t next = 0;
    int valid = q[1] ? decodeHexPair(q[1], q[2], &next) : 0;
    if (valid < 2) return q[1] ? skipBadEscape(q, valid) : q + 1;  // the whole run is dropped
    if (keepSpecial && isSpecialByte(next)) break;                 // left for the next call
    run.appendChar(next);
    q += 3;
  }
  appendFromCodePage(out, run);
  return q;
}

void decodeUrlVariables(UrlVariableObject* object, const char* text, bool useCodepage, int32_t version,
                        bool fromPlayer, bool gather, UrlPropertyObject* vmObject, bool stopAtHash,
                        ClickTagNotifier* listeners) {
  if (!object || !text) return;
  if (listeners && carriesClickTag(text)) listeners->notifyClickTag(text);
  if ((std::strchr(text, '%') || !fromPlayer) && switchesCodepageOn(text)) useCodepage = true;

  auto endsField = [stopAtHash](char c) { return c == 0 || (stopAtHash && c == '#'); };
  const char* p = text;
  while (!endsField(*p)) {
    VexilString name;
    while (!endsField(*p) && *p != '=' && *p != '&') {
      p = decodeUrlChar(p, name, version, useCodepage, false, false, gather);
    }
    if (*p == '=') p++;
    VexilString value;
    while (!endsField(*p) && *p != '&') {
      p = decodeUrlChar(p, value, version, useCodepage, false, false, gather);
    }
    if (*p == '&') p++;
    // A decoded NUL ends the C string, so a name made only of "%00" is empty too.
    if (!*name.c_str()) continue;
    const bool convert = version >= 6 && useCodepage;
    VexilString internalName, internalValue;
    if (convert && hasHighBytes(name)) {
      appendFromCodePage(internalName, name);
    } else {
      internalName.appendCString(name.c_str());
    }
    if (convert && hasHighBytes(value)) {
      appendFromCodePage(internalValue, value);
    } else {
      internalValue.appendCString(value.c_str());
    }
    if (object->isAlive()) object->setVariable(internalName.c_str(), internalValue.c_str());
    if (vmObject) vmObject->setStringProperty(internalName.c_str(), internalValue.c_str());
  }
}

VexilString movieFileNameOf(const char* url) {
  const char* slash = url ? findLastChar(url, '/') : nullptr;
  return VexilString(slash ? slash + 1 : "Unknown");
}

}  // namespace coreplayer
