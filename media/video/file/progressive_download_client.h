// The URL stream client that feeds a progressive media reader from a download: the response's announced
// length, the data as it arrives and the end, where a failure ends the download the same way (the reader
// then plays what arrived and stops). The local stream controller starts it for the stream's URL request.
#pragma once

#include <cstdint>
#include <string>

#include "net/loader/url_stream_provider.h"

namespace coreplayer {

class CocoaURLStreamProvider;
class CorePlayer;
class ProgressiveMediaReader;
class SecurityContext;

class ProgressiveDownloadClient final : public URLStreamProvider::Callback {
 public:
  // A started download of `url` into `reader`; null when none could be started (the reader then heard the
  // download's end). `handle`, when given, holds the client while it runs: the client clears it when the
  // download ends or is cancelled, before the client goes. With `policyContext` the URL's policy files are
  // asked for the data first, for code of that context, and the transfer starts when they answered (whatever
  // they say: they decide what the code may read of the media, not whether it plays).
  static ProgressiveDownloadClient* start(CorePlayer* player, ProgressiveMediaReader* reader,
                                          const std::string& url,
                                          ProgressiveDownloadClient** handle = nullptr,
                                          SecurityContext* policyContext = nullptr);

  // Ends the download without telling the reader anything more (the reader goes, or plays another file).
  void cancel();

  void destroy() override;
  void responseStarted(int64_t length) override;
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;

 private:
  explicit ProgressiveDownloadClient(ProgressiveMediaReader* reader) : reader_(reader) {}
  ~ProgressiveDownloadClient() override = default;
  // The reader hears the end once; the provider is let go.
  void finish();
  // Starts the transfer; false when it could not start (the download then ended).
  bool begin();

  ProgressiveMediaReader* reader_;  // null once the download ended or was cancelled
  ProgressiveDownloadClient** handle_ = nullptr;
  CocoaURLStreamProvider* provider_ = nullptr;
  int64_t total_ = -1;
};

}  // namespace coreplayer
