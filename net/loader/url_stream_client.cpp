// The movie load client: target lookup by level, the movie load fed from the provider's callbacks, the
// final-URL rules of a redirect, and the end of the load (the provider cancelled, which lets the request
// registry delete it and, with it, this client).
#include "net/loader/url_stream_client.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "player/core/player/core_player.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

const char* skipSpace(const char* s) {
  while (*s && isspace(static_cast<unsigned char>(*s))) ++s;
  return s;
}

bool startsWithNoCase(const char* s, const char* prefix) {
  return strncasecmp(s, prefix, strlen(prefix)) == 0;
}

// "%2e", "%u002e" or "%c0%ae" at `at`: the length of the escape, else 0.
size_t escapedDot(const std::string& s, size_t at) {
  if (s[at] == '.') return 1;
  if (s.compare(at, 3, "%2e") == 0 || s.compare(at, 3, "%2E") == 0) return 3;
  if (at + 6 <= s.size() && strncasecmp(s.c_str() + at, "%u002e", 6) == 0) return 6;
  if (at + 6 <= s.size() && strncasecmp(s.c_str() + at, "%c0%ae", 6) == 0) return 6;
  return 0;
}

}  // namespace

bool isScriptLikeUrl(const char* text) {
  if (!text) return false;
  const char* s = skipSpace(text);
  for (bool again = true; again;) {
    again = false;
    for (const char* prefix : {"pcast:", "feed:", "jar:", "mhtml:", "blob:"}) {
      if (startsWithNoCase(s, prefix)) {
        s = skipSpace(s + strlen(prefix));
        again = true;
      }
    }
  }
  const char* colon = strchr(s, ':');
  if (!colon) return false;
  std::string scheme;
  for (const char* p = s; p < colon; ++p) {
    if (isalnum(static_cast<unsigned char>(*p)))
      scheme += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  }
  if (scheme.size() > 5 && scheme.compare(scheme.size() - 6, 6, "script") == 0) return true;
  return scheme.rfind("data", 0) == 0 || scheme.rfind("fscommand", 0) == 0;
}

bool hasParentDirectorySegment(const std::string& url) {
  const size_t query = url.find('?');
  const std::string s = url.substr(0, query);
  auto separator = [&](size_t at) { return at >= s.size() || s[at] == '/' || s[at] == '\\'; };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '/' && s[i] != '\\') continue;
    const size_t first = i + 1 < s.size() ? escapedDot(s, i + 1) : 0;
    if (!first) continue;
    const size_t second = i + 1 + first < s.size() ? escapedDot(s, i + 1 + first) : 0;
    if (second && separator(i + 1 + first + second)) return true;
  }
  return false;
}

std::string reportedRedirectUrl(const std::string& text, const std::string& currentUrl) {
  std::string out = text;
  const size_t currentQuery = currentUrl.find('?');
  if (currentQuery != std::string::npos) out = out.substr(0, out.find('?')) + currentUrl.substr(currentQuery);
  const char* s = skipSpace(out.c_str());
  if (startsWithNoCase(s, "mhtml:")) {
    std::string rest(s + 6);
    out = rest.substr(0, rest.find('!'));
  }
  return out;
}

// ---- the client

URLStreamClient::URLStreamClient(CorePlayer* player, int32_t level,
                                 std::shared_ptr<UrlTargetObject> dataTarget, Completion completion)
    : player_(player),
      level_(level),
      dataTarget_(std::move(dataTarget)),
      completion_(std::move(completion)) {}

URLStreamClient::~URLStreamClient() {
  ScriptPlayerHandle::release(target_);
  if (record_) record_->release();
}

URLStreamClient* URLStreamClient::create(CorePlayer* player, const StreamLoadRequest& request,
                                         Completion completion) {
  auto* client =
      new URLStreamClient(player, request.target.level, request.target.object, std::move(completion));
  client->path_ = request.target.path;
  // The loader takes the listener: a movie-clip loader's record stays for the events, any other goes.
  if (request.listener) {
    client->record_ = dynamic_cast<LoadListenerRecord*>(request.listener);
    if (!client->record_) request.listener->release();
  }
  client->provider_ = CocoaURLStreamProvider::create(player, player->gc, client, 10);
  URLStreamProvider::Request r;
  r.url = request.url;
  r.method = request.method.empty() ? nullptr : request.method.c_str();
  if (request.hasPostData) {
    r.data = request.postData.data();
    r.dataLength = static_cast<uint32_t>(request.postData.size());
  }
  r.headers = request.headers.empty() ? nullptr : request.headers.c_str();
  r.userAgent = request.userAgent.empty() ? nullptr : request.userAgent.c_str();
  r.options.followRedirects = true;
  r.target = static_cast<ScriptAtom>(request.target.level);
  r.loadKind = request.flags;
  r.contentVersion = request.contentVersion;
  client->provider_->setRequest(std::move(r));
  return client;
}

void URLStreamClient::destroy() {
  delete this;
}

bool URLStreamClient::Loader::start() {
  return client_->provider_->start();
}

void URLStreamClient::Loader::cancel() {
  // The registry deletes the provider (and this client) once nothing runs for it.
  client_->ended_ = true;
  client_->provider_->cancelAndRelease();
}

ScriptPlayer* URLStreamClient::getTarget() {
  if (!PlatformGlobals::isLivePlayer(player_)) return nullptr;
  if (dataTarget_) {
    if (!dataMovie_)
      dataMovie_ = std::make_unique<DataLoadMovie>(player_, dataTarget_, provider_->url.url.c_str());
    return dataMovie_->movie();
  }
  if (!target_) {
    ScriptPlayer* movie = player_->movieLoadTarget(level_, path_);
    if (!movie) return nullptr;
    // The movie's security context is made from its URL when its header is read.
    movie->url = provider_->url.url.c_str();
    target_ = movie->getHandle()->retain();
  }
  // A movie torn down, or one that has left its level (or its clip's place) since, is gone for this load.
  ScriptPlayer* movie = target_->movie;
  return player_->movieLoadTargetInPlace(movie, level_, path_) ? movie : nullptr;
}

MovieLoad* URLStreamClient::movieLoad() {
  ScriptPlayer* movie = getTarget();
  if (!movie) return nullptr;
  if (load_) return load_.get();
  if (!player_->loadHost()) return nullptr;
  load_ = std::make_unique<MovieLoad>(movie, player_->loadHost(),
                                      dataTarget_ ? LegacyTarget::kObject : LegacyTarget::kNone);
  if (dataMovie_) dataMovie_->begin();
  load_->responseStarted();
  return load_.get();
}

void URLStreamClient::responseStarted(int64_t length) {
  if (ended_ || provider_->cancelled.load()) return;
  MovieLoad* load = movieLoad();
  if (load && length >= 0 && length <= player_->limits().maxMovieBytes) {
    load->setContentLength(static_cast<int32_t>(length));
  }
  const uint32_t status = provider_->status;
  if (record_ && !(record_->state & LoadListenerRecord::kStarted) &&
      (status == 0 || (status >= 200 && status <= 299)))
    fireLoaderEvent(player_, record_, getTarget(), LoaderEvent::kStart, 0);
}

bool isSettingsManagerRedirect(const std::string& newUrl, const std::string& requesterUrl,
                               const std::string& managerUrl) {
  if (managerUrl.empty()) return false;
  UrlResolution next;
  next.set(newUrl.c_str(), nullptr, false);
  UrlResolution manager;
  manager.set(managerUrl.c_str(), nullptr, false);
  if (next.kind != UrlResolution::kHttp || manager.getHost().length() == 0) return false;
  if (strcasecmp(next.getHost().c_str(), manager.getHost().c_str()) != 0) return false;
  if (strncasecmp(next.path.c_str(), manager.path.c_str(), manager.path.length()) != 0) return false;
  UrlResolution requester;
  requester.set(requesterUrl.c_str(), nullptr, false);
  return strcasecmp(requester.getHost().c_str(), manager.getHost().c_str()) != 0;
}

bool isSettingsManagerRedirectFor(const std::string& newUrl, SecurityContext* requester) {
  SecurityContextTable* table = requester ? requester->table() : nullptr;
  return table &&
         isSettingsManagerRedirect(newUrl, requester->getUrlText(), table->settings().settingsManagerUrl);
}

bool URLStreamClient::finalUrl(const char* text) {
  if (provider_->cancelled.load()) return true;
  const std::string asked = text ? text : "";
  if (isScriptLikeUrl(asked.c_str())) {
    failed();
    return false;
  }
  ScriptPlayer* movie = getTarget();
  if (!movie) return true;
  const std::string reported = reportedRedirectUrl(asked, movie->url);
  SecurityContext* requester = provider_->security ? provider_->security->context() : nullptr;
  if (hasParentDirectorySegment(reported) || isSettingsManagerRedirectFor(asked, requester)) {
    failed();
    return false;
  }
  movie->url = reported;
  return true;
}

void URLStreamClient::dataReceived(const uint8_t* bytes, size_t length) {
  if (ended_ || provider_->cancelled.load() || length == 0) return;
  MovieLoad* load = movieLoad();
  if (!load) {
    // The movie went while its data came: the transfer ends.
    if (target_) failed();
    return;
  }
  ScriptPlayer* movie = getTarget();
  if (length > static_cast<size_t>(INT32_MAX) ||
      load->totalReceived() + static_cast<int64_t>(length) > player_->limits().maxMovieBytes) {
    failed();
    return;
  }
  load->receiveData(bytes, static_cast<int32_t>(length));
  if (load->loadFailed() || !movie || movie->streamState != kStreamHealthy || player_->isAborting()) {
    failed();
    return;
  }
  if (record_) fireLoaderEvent(player_, record_, getTarget(), LoaderEvent::kProgress, 0);
}

void URLStreamClient::completed() {
  if (ended_ || provider_->cancelled.load()) return;
  MovieLoad* load = movieLoad();
  ScriptPlayer* movie = getTarget();
  bool whole = false;
  if (load && movie) {
    load->endOfContent();
    whole = load->arrivedWhole();
  }
  end(whole);
}

void URLStreamClient::failed() {
  if (ended_ || inFailure_ || provider_->cancelled.load()) return;
  inFailure_ = true;
  end(false);
  inFailure_ = false;
}

void URLStreamClient::end(bool whole) {
  ended_ = true;
  reportHttpStatus();
  // A data object hears of a load that failed before any response too.
  if (dataTarget_) movieLoad();
  if (load_ && getTarget()) load_->streamDone(whole, static_cast<uint32_t>(player_->contentVersion()));
  endLoaderRecord(whole);
  provider_->cancelAndRelease();
  if (level_ == 0 && completion_ && PlatformGlobals::isLivePlayer(player_)) completion_(whole);
}

void URLStreamClient::reportHttpStatus() {
  if (!dataTarget_ || record_ || !PlatformGlobals::isLivePlayer(player_) || player_->contentVersion() < 8)
    return;
  if (provider_->url.kind == UrlResolution::kLocalFile) return;
  if (auto* target = dynamic_cast<LegacyLoadTarget*>(dataTarget_.get()))
    callLegacyMethod(player_, target->object(), "onHTTPStatus",
                     intAtom(static_cast<int32_t>(provider_->status)));
}

void URLStreamClient::endLoaderRecord(bool whole) {
  LoadListenerRecord* record = record_;
  record_ = nullptr;
  endLoadListenerRecord(player_, record, getTarget(), whole, static_cast<int32_t>(provider_->status));
}

StreamLoader* createUrlStreamLoader(CorePlayer* player, const StreamLoadRequest& request,
                                    URLStreamClient::Completion completion) {
  if (!player || request.url.kind != UrlResolution::kHttp) return nullptr;
  if (!request.target.isLevel() && !request.target.object && !request.target.path) return nullptr;
  return URLStreamClient::create(player, request, std::move(completion))->loader();
}

}  // namespace coreplayer
