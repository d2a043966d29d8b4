// The URL stream client that loads a file into a Sound: the provider's events become the sound's data and
// its "open", "progress", "id3", "complete" and "ioError" events. The provider holds the sound strongly
// while the load runs, so the sound lives as long as its load.
#pragma once

#include <string>

#include "net/loader/url_stream_provider.h"

namespace coreplayer {

class CocoaURLStreamProvider;
class CorePlayer;
class SecurityContext;
class SecurityContextTable;
class SoundObject;
class URLRequestObject;

class SoundLoadStream final : public URLStreamProvider::Callback {
 public:
  // A started load of `url` into `sound` (its loadStream) for code of `caller`; null when no stream could
  // be started. A script request gives the method, body, header lines and switches (its ArgumentErrors
  // raised before anything starts). The transfer waits for the access checks, each answered by the
  // player's policy files in turn: a body to send (refused: "securityError" 2049), custom header lines
  // (2170), then, with checkPolicyFile, the URL's data. A refusal sends nothing.
  static SoundLoadStream* start(CorePlayer* player, SoundObject* sound, const std::string& url,
                                SecurityContext* caller = nullptr, bool checkPolicyFile = false,
                                URLRequestObject* request = nullptr);

  // Ends the load without further events (close, or the sound going).
  void cancel();

  void destroy() override;
  void responseStarted(int64_t length) override;
  bool finalUrl(const char* text) override;
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;
  // A redirect's access check of custom header lines refused the new URL.
  void reportRefused(const char* text) override;

 private:
  // The access checks before the transfer, in their order.
  enum Step : int32_t { kSendCheck, kHeaderCheck, kPolicyCheck, kTransfer };

  SoundLoadStream(SoundObject* sound, std::string url) : sound_(sound), url_(std::move(url)) {}
  ~SoundLoadStream() override = default;
  // The sound while the load runs (null once it ended).
  SoundObject* live() const;
  void end();
  // Starts the transfer; false when it could not start (the failure is reported).
  bool begin();
  // Submits the first check from `step` on that the request needs, or begins the transfer. False when
  // the transfer could not start.
  bool proceed(int32_t step, SecurityContext* caller);
  // A refused check: the load ends and the sound hears "securityError" `errorId` naming the requester
  // and `target`.
  void refuse(int32_t errorId, const std::string& requester, const std::string& target);

  SoundObject* sound_;
  std::string url_;  // the URL requested
  // The requester's URL and its security table (which lives with the player), for the redirect rules.
  std::string requesterUrl_;
  SecurityContextTable* table_ = nullptr;
  CocoaURLStreamProvider* provider_ = nullptr;
  bool opened_ = false;
  bool checkPolicyFile_ = false;
};

// Whether a redirect from `from` to `to` leaves a network URL for a local one (file:, app:, app-storage:).
bool isRedirectToLocalScheme(const std::string& from, const std::string& to);

}  // namespace coreplayer
