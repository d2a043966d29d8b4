// The upload of a file reference's file: the access check of its target URL first (startUploadCheck), then
// the transfer, a streamed POST of the multipart body (or of the file alone for an unencoded upload) through
// HttpConnection, pumped at each idle step until its reply came, and the owner told how it ended. A request
// whose connection was lost before any reply is sent again, at most kMaxAttempts times in all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/file/file_reference_core.h"

namespace coreplayer {

class HttpConnection;
class MultipartFormBuilder;
class SecurityContext;

// What the natives recorded of the script's request.
struct UploadRequest {
  // The resolved target (http or https).
  std::string url;
  std::string method = "POST";
  // The request's further header lines, each starting with CR LF (an unencoded upload: its own header
  // lines, the content type first).
  std::string headerText;
  std::string userAgent;
  // The URL-encoded variables of a multipart upload.
  std::string postVariables;
  std::string fieldName = "Filedata";
  bool unencoded = false;
  bool handleCookies = true;
  // How the variables are decoded: the owner's content version and code-page switch.
  int32_t version = 0;
  bool useCodepage = false;
};

class FileUploadTransfer final : public FileTransfer {
 public:
  static constexpr int kMaxAttempts = 4;

  // `files` opens the core's file (not owned); `clockMs` mixes the multipart boundary.
  FileUploadTransfer(FileReferenceCore& core, UploadRequest request, host::CTFileManager* files,
                     int32_t clockMs);
  ~FileUploadTransfer() override;

  // Sends the request; a file that is missing, too large or does not open, or a request that cannot be
  // sent, ends the transfer as failed (reported at the next pump).
  void start();
  // The open report once, progress as the server takes the body, and the end once the reply came.
  void pump() override;
  void cancel() override;
  bool finished() const override { return finished_; }

  const HttpConnection* connection() const { return connection_.get(); }

 private:
  bool send();
  void finish();

  FileReferenceCore& core_;
  UploadRequest request_;
  host::CTFileManager* files_;
  int32_t clockMs_;
  std::unique_ptr<HttpConnection> connection_;
  std::unique_ptr<MultipartFormBuilder> builder_;
  uint64_t fileSize_ = 0;
  int attempts_ = 0;
  bool openPending_ = false;
  bool failed_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
};

// The access check of an upload to `request.url` for the owner's context; allowed, the transfer starts
// (the core is activated and pumped from then on); refused, the owner hears the sandbox refusal (code 7,
// detail -6) and the operation ends.
void startUploadCheck(FileReferenceCore* core, SecurityContext* owner, UploadRequest request);

}  // namespace coreplayer
