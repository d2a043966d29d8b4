// The platform's URL stream provider: HTTP and HTTPS loads over the platform URL connection
// (platform/host/net/url_connection.h) through its delegate, `TARRO_PlayerURLAdapter`, and local files
// read through the player's file manager (on the spot up to 65536 bytes, else by a reader thread). Every
// event becomes a message posted to the player's queue under the provider's id, so the client hears of it
// on the player thread, in order, and never after the provider was cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/loader/url_stream_provider.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/threads/safe_thread.h"

namespace coreplayer {

class TARRO_PlayerURLAdapter;
struct LocalFileReaderJob;

class CocoaURLStreamProvider final : public URLStreamProvider {
 public:
  static constexpr size_t kBlockSize = 65536;
  // A local read error.
  static constexpr int32_t kReadError = -36;

  // The provider belongs to the request registry once made (it is deleted when finished and cancelled).
  static CocoaURLStreamProvider* create(CorePlayer* player, QZgc::GC* gc, Callback* callback,
                                        int32_t apiVersion);
  ~CocoaURLStreamProvider() override;

  bool isPlatformStream() const override { return true; }
  bool start() override;
  void continueAfterRedirect(bool allow) override;
  // Cancels the load; no message of it is delivered afterwards.
  void abort() override;
  void onCancel() override { abort(); }
  void cancel();

  // The deliveries of the posted messages (player thread).
  void onResponse(const host::net::URLResponse& response);
  void onData(const uint8_t* bytes, size_t length);
  void onFinish();
  void onFailure(int32_t code);

  // The starting of a network connection for the provider's `url` (algorithm steps 2 to 6); false when
  // none can be made.
  bool startConnection();
  // The adapter of the running network load (null for local loads). For tests and the fuzz target.
  TARRO_PlayerURLAdapter* adapter() const { return adapter_.get(); }
  host::net::URLConnection* connection() const { return connection_.get(); }
  // The request the connection sends (after a followed redirect, the redirected one).
  const host::net::URLRequest& platformRequest() const { return request_; }
  void replacePlatformRequest(host::net::URLRequest request) { request_ = std::move(request); }
  // Forgets the connection, cancelled (inside a delegate call it stays alive until that call returns).
  void dropConnection();

  const std::string& responseUrl() const { return responseUrl_; }
  int64_t expectedLength() const { return expectedLength_; }

 private:
  CocoaURLStreamProvider(CorePlayer* player, QZgc::GC* gc, Callback* callback, int32_t apiVersion);
  bool startLocal();
  bool localPath(std::string* path) const;

  std::unique_ptr<TARRO_PlayerURLAdapter> adapter_;
  host::net::URLRequest request_;
  std::unique_ptr<host::net::URLConnection> connection_;
  // A connection cancelled inside its own delegate call, freed at the next start or with the provider.
  std::vector<std::unique_ptr<host::net::URLConnection>> cancelledConnections_;
  std::string responseUrl_;
  int64_t expectedLength_ = -1;
  bool fileThreadActive_ = false;
  std::shared_ptr<LocalFileReaderJob> readerJob_;
  host::TSafeThread fileReader_;
};

}  // namespace coreplayer
