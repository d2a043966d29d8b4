// The player-side half of a movie load over the platform stream: `URLStreamClient` owns its provider
// (`CocoaURLStreamProvider`), finds the movie of the level its load targets (made when the level has none),
// or for a clip path makes the movie that takes the clip's place, and gives it the URL it comes from, feeds
// the movie's load (`MovieLoad`) with the response and its data and ends it on completion or failure. A load
// for a legacy data object (LoadVars, XML) feeds a movie of its own, which no level shows, and its end hands
// the text (or, when it failed, nothing) to the object's onData through the player's load host. A movie-clip
// loader's load carries its `LoadListenerRecord`: the loader's listeners hear onLoadStart with the first
// response of status 0 or 2xx, onLoadProgress with each block of data, then onLoadComplete with the status
// (the record then waits for the movie's onLoadInit) or onLoadError. A data object of content from version 8
// hears onHTTPStatus first. Its final-URL rules end a load that a redirect sends to a script-like URL or a
// parent directory, cut "mhtml:" URLs at "!" and keep the page's query in the reported URL. The load road
// sees it as a `StreamLoader` (`loader()`); the client frees itself with its provider once the load ended or
// was cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/loader/url_stream_provider.h"
#include "player/core/player/load_movie.h"

namespace coreplayer {

class CocoaURLStreamProvider;
class DataLoadMovie;
class LoadListenerRecord;
class MovieLoad;
class SecurityContext;
struct ScriptPlayerHandle;

// A URL whose scheme, with "pcast:", "feed:", "jar:", "mhtml:" and "blob:" prefixes removed and reduced to
// its letters and digits, is longer than 5 and ends with "script", or starts with "data" or "fscommand".
bool isScriptLikeUrl(const char* text);
// A ".." segment (each dot also as %2e, %u002e or the pair %c0%ae) between separators ("/" or "\") before
// the query.
bool hasParentDirectorySegment(const std::string& url);
// The URL a redirect reports: the current URL's query replaces the new one's, an "mhtml:" prefix goes with
// everything from the first "!".
std::string reportedRedirectUrl(const std::string& text, const std::string& currentUrl);
// Whether a redirect to the http URL `newUrl` leads under the settings manager at `managerUrl` (its host,
// and a path that begins with its path, ASCII case aside) for a load that a requester at `requesterUrl`
// of another host asked for; such a load ends. No settings manager, no rule.
bool isSettingsManagerRedirect(const std::string& newUrl, const std::string& requesterUrl,
                               const std::string& managerUrl);
// The same for a load of code of `requester` (its table's settings manager); none for no requester.
bool isSettingsManagerRedirectFor(const std::string& newUrl, SecurityContext* requester);

class URLStreamClient final : public URLStreamProvider::Callback {
 public:
  // Called once when a load into level 0 ended: true when the whole movie arrived.
  using Completion = std::function<void(bool complete)>;

  // A client for a load of `request` (a level, clip path or object target) in `player`.
  static URLStreamClient* create(CorePlayer* player, const StreamLoadRequest& request, Completion completion);

  StreamLoader* loader() { return &loader_; }
  CocoaURLStreamProvider* provider() const { return provider_; }

  void destroy() override;
  bool prepareStart() override { return true; }
  void responseStarted(int64_t length) override;
  bool finalUrl(const char* text) override;
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;
  ScriptPlayer* getTarget() override;

 private:
  class Loader final : public StreamLoader {
   public:
    explicit Loader(URLStreamClient* client) : client_(client) {}
    bool start() override;
    void cancel() override;

   private:
    URLStreamClient* client_;
  };

  URLStreamClient(CorePlayer* player, int32_t level, std::shared_ptr<UrlTargetObject> dataTarget,
                  Completion completion);
  ~URLStreamClient() override;
  // The movie's load, made with the first response.
  MovieLoad* movieLoad();
  void end(bool whole);
  // The loader record's last event: complete for a whole load that the server did not answer with 404,
  // else an error; the record goes to the movie's onLoadInit or is freed.
  void endLoaderRecord(bool whole);
  // A data object of content from version 8 hears onHTTPStatus(status) once, before the load's end, unless
  // the load came from a local file.
  void reportHttpStatus();

  CorePlayer* player_;
  int32_t level_;
  // The clip path of a load into a clip (then the level is not used).
  std::optional<std::string> path_;
  std::shared_ptr<UrlTargetObject> dataTarget_;
  std::unique_ptr<DataLoadMovie> dataMovie_;
  // The movie-clip loader's record of the load, owned until the load ends.
  LoadListenerRecord* record_ = nullptr;
  Completion completion_;
  CocoaURLStreamProvider* provider_ = nullptr;
  // The movie the load feeds, resolved once; its handle loses the movie when the movie is torn down.
  ScriptPlayerHandle* target_ = nullptr;
  std::unique_ptr<MovieLoad> load_;
  bool inFailure_ = false;
  bool ended_ = false;
  Loader loader_{this};
};

// The loader the load road gets for an http or https URL into a level, a clip path or a legacy data object;
// null for any other request.
StreamLoader* createUrlStreamLoader(CorePlayer* player, const StreamLoadRequest& request,
                                    URLStreamClient::Completion completion = {});

}  // namespace coreplayer
