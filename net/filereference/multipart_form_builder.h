// MultipartFormBuilder: the body of a file upload as a multipart form. It makes the boundary from the
// player's clock, the content type with the script request's further header lines, the bytes sent before
// the file (a "Filename" part, one part per posted variable, the file part's header) and after it (an
// "Upload" part and the closing delimiter), and reads the file in blocks of at most 32 KiB for the
// transfer that sends them. The network exchange is the platform upload's.
//
// Names, values and the file name come from the script and from the file system (where a name may hold a
// quotation mark, CR or LF): in the header positions of a part the builder writes a quotation mark, CR and
// LF as %22, %0D and %0A, so that no name can close its quotes, add a header line or start a part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {
class CTFileManager;
class IVexilFileReadOnly;
}  // namespace host

namespace coreplayer {

class MultipartFormBuilder {
 public:
  static constexpr uint64_t kMaxBlock = 32768;

  // Over the file manager the source file is opened with (not owned).
  explicit MultipartFormBuilder(host::CTFileManager* files);
  ~MultipartFormBuilder();
  MultipartFormBuilder(const MultipartFormBuilder&) = delete;
  MultipartFormBuilder& operator=(const MultipartFormBuilder&) = delete;

  bool openSourceFile(const std::string& path);
  // The read buffer: min(size, 32768) bytes.
  bool allocateBuffer(uint64_t fileSize);
  // Ten "-" and 30 characters mixed from the clock (milliseconds); a builder keeps its first boundary, so
  // two made in the same millisecond are equal.
  void makeBoundary(int32_t clockMs);
  // "multipart/form-data; boundary=" and the boundary.
  void setMultipartContentType();
  // The script request's further header lines (each starting with CR LF) after the content type.
  void appendHeaderLines(const std::string& text);
  // An unencoded upload: the request's own header lines are the content type.
  void setContentType(const std::string& text);
  // The bytes before the file: the "Filename" part with the file's name, a part for each variable of the
  // URL-encoded `postVariables` whose decoded name and value are not empty (decoded by the rules of content
  // version `version`, in the system code page when `useCodepage`), and the header of the file's part
  // under `fieldName`.
  void buildHead(const std::string& fileName, const std::string& postVariables, const std::string& fieldName,
                 int32_t version, bool useCodepage);
  // The bytes after the file: the "Upload" part and the closing delimiter followed by "--".
  void buildTail();
  // The file bytes to send next: when some of the last read are still unsent, their count (they start at
  // chunk()); otherwise min(buffer size, remaining) bytes read from the file, 0 at its end or on a failed
  // read. The caller sends them and calls `sent`.
  uint64_t readChunk(uint64_t remaining);
  const uint8_t* chunk() const { return buffer_.data() + bufferPos_; }
  void sent(uint64_t count) { bufferPos_ += count; }

  const std::string& contentType() const { return contentType_; }
  const std::string& head() const { return head_; }
  const std::string& tail() const { return tail_; }
  const std::string& boundary() const { return boundary_; }

 private:
  host::CTFileManager* files_;
  std::unique_ptr<host::IVexilFileReadOnly> file_;
  std::string contentType_;
  std::string head_;
  std::string tail_;
  std::string boundary_;
  std::vector<uint8_t> buffer_;
  uint64_t bufferFill_ = 0;  // bytes of the last read
  uint64_t bufferPos_ = 0;   // of them, sent
};

}  // namespace coreplayer
