// FileDownloadClient: the stream client that saves a URL's body into a local file for a file reference's
// download. Each data block goes through a writer its destination makes; the file reference core hears open,
// progress, completion and failures. While the access check of a redirected URL is pending the body is held
// in memory and replayed once the check allows the load; a refusal removes what was written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/loader/url_stream_provider.h"

namespace host {
class CTFileManager;
}

namespace coreplayer {

class CorePlayer;
class FileReferenceCore;
class SecurityCheckRequest;

// Writes the downloaded bytes into the destination's file.
class FileDownloadWriter {
 public:
  virtual ~FileDownloadWriter() = default;
  virtual bool write(const uint8_t* bytes, size_t length) = 0;
  virtual void close() = 0;
};

// Where a download goes: the chosen file, made through the player's file system.
class FileDownloadDestination {
 public:
  virtual ~FileDownloadDestination() = default;
  virtual std::unique_ptr<FileDownloadWriter> makeWriter(host::CTFileManager* files) = 0;
  // The written file becomes the chosen one (false: it cannot).
  virtual bool commit(host::CTFileManager* files, const std::string& finalUrl,
                      const std::string& requesterUrl) = 0;
  // Whether the file is whole; one that is not is removed when the client goes.
  virtual bool complete() = 0;
  virtual void remove() = 0;
};

class FileDownloadClient final : public URLStreamProvider::Callback {
 public:
  // The first capacity of the body held during a redirect's check; it then grows by 5/4.
  static constexpr uint32_t kFirstHoldCapacity = 65536;
  // Progress is published once more than this was written, before the status is known.
  static constexpr uint64_t kProgressThreshold = 11;

  FileDownloadClient(CorePlayer* player, FileReferenceCore* owner, std::string localPath,
                     std::unique_ptr<FileDownloadDestination> destination);

  // The provider that loads for the client (it destroys the client when it goes).
  void setProvider(URLStreamProvider* provider) { provider_ = provider; }
  URLStreamProvider* provider() const { return provider_; }

  // The answer of the access check of the download's URL (before the start) or of a redirected URL, for
  // the client whose provider has the check's id.
  static void checkAnswered(SecurityCheckRequest* check, bool allowed);

  // ---- URLStreamProvider::Callback
  void destroy() override;
  void start() override;
  bool prepareStart() override;
  // The response's status decides whether progress is published and the file committed.
  void applyResponseHeaders() override {
    if (provider_) setStatus(int32_t(provider_->status));
  }
  void responseStarted(int64_t length) override;
  bool finalUrl(const char* text) override;
  void dataReceived(const uint8_t* bytes, size_t length) override;
  void completed() override;
  void failed() override;
  void detach() override { owner_ = nullptr; }

  bool buffering() const { return buffering_; }
  uint32_t holdCapacity() const { return uint32_t(held_.capacity()); }
  uint64_t totalWritten() const { return totalWritten_; }
  // The status the response reported (0 counts as 200).
  void setStatus(int32_t status) {
    status_ = status;
    statusKnown_ = true;
  }

 private:
  ~FileDownloadClient() override;
  void finish();
  void hold(const uint8_t* bytes, size_t length);

  CorePlayer* player_;
  FileReferenceCore* owner_;
  std::string localPath_;
  std::unique_ptr<FileDownloadDestination> destination_;
  std::unique_ptr<FileDownloadWriter> writer_;
  URLStreamProvider* provider_ = nullptr;
  uint64_t totalWritten_ = 0;
  uint32_t expectedLength_ = 0;
  bool expectedKnown_ = false;
  bool buffering_ = false;
  bool statusKnown_ = false;
  int32_t status_ = 0;
  bool ended_ = false;
  // The body held while buffering; its capacity is managed by the growth rule, not the vector's.
  std::vector<uint8_t> held_;
  std::string finalUrl_;
};

}  // namespace coreplayer
