// The multipart body of an upload (multipart_form_builder.h).
#include "net/filereference/multipart_form_builder.h"

#include <algorithm>

#include "platform/host/files/file_manager.h"
#include "platform/host/files/vexil_file.h"
#include "player/core/net/url_variables.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kDisposition = "Content-Disposition: form-data; name=\"";

// A name in the quotes of a part's header: its quotation marks and line ends escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out + "\"";
}

// One URL-encoded component decoded by the player's rules.
std::string decoded(const std::string& text, int32_t version, bool useCodepage) {
  VexilString out;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) p = decodeUrlChar(p, out, version, useCodepage, false, false, true);
  return out.c_str() ? std::string(out.c_str()) : std::string();
}

// The clock mixed as the boundary's source: 32-bit wrapping arithmetic, ">>" arithmetic.
int64_t mixClock(int32_t x) {
  auto step = [](int32_t a) { return int32_t(uint32_t(a ^ int32_t(uint32_t(a) << 13)) - uint32_t(a >> 21)); };
  int32_t y = step(x);
  const uint32_t u = uint32_t(y);
  const uint32_t noise = u * (u * u * 15731u + 789221u) + 1376312589u;
  y = int32_t(u + (noise & 0x7FFFFFFFu));
  return int64_t(step(y));
}

}  // namespace

MultipartFormBuilder::MultipartFormBuilder(host::CTFileManager* files) : files_(files) {}

MultipartFormBuilder::~MultipartFormBuilder() = default;

bool MultipartFormBuilder::openSourceFile(const std::string& path) {
  file_ = files_ ? files_->openForReading(path) : nullptr;
  return file_ != nullptr;
}

bool MultipartFormBuilder::allocateBuffer(uint64_t fileSize) {
  const uint64_t size = std::min(fileSize, kMaxBlock);
  if (buffer_.size() != size) buffer_.assign(size_t(size), 0);
  bufferFill_ = bufferPos_ = 0;
  return true;
}

void MultipartFormBuilder::makeBoundary(int32_t clockMs) {
  if (!boundary_.empty()) return;
  std::string b(10, '-');
  int64_t v = mixClock(clockMs);
  for (int i = 0; i < 10; i++) {
    const int k = int(v & 7);
    b += char(k + ((v & 1) ? 'D' : 'a'));
    b += char(k + ((v & 2) ? 'F' : 'e'));
    b += char('0' + k);
    v >>= 3;
  }
  boundary_ = b;
}

void MultipartFormBuilder::setMultipartContentType() {
  contentType_ = "multipart/form-data; boundary=" + boundary_;
}

void MultipartFormBuilder::appendHeaderLines(const std::string& text) {
  contentType_ += text;
}

void MultipartFormBuilder::setContentType(const std::string& text) {
  contentType_ = text;
}

void MultipartFormBuilder::buildHead(const std::string& fileName, const std::string& postVariables,
                                     const std::string& fieldName, int32_t version, bool useCodepage) {
  const std::string delimiter = "--" + boundary_ + kLineEnd;
  std::string h = delimiter + kDisposition + "Filename\"" + kLineEnd + kLineEnd + fileName + kLineEnd;
  size_t at = 0;
  while (at <= postVariables.size()) {
    size_t amp = postVariables.find('&', at);
    if (amp == std::string::npos) amp = postVariables.size();
    const std::string pair = postVariables.substr(at, amp - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      const std::string name = decoded(pair.substr(0, eq), version, useCodepage);
      const std::string value = decoded(pair.substr(eq + 1), version, useCodepage);
      if (!name.empty() && !value.empty())
        h += delimiter + "Content-Disposition: form-data; name=" + quoted(name) + kLineEnd + kLineEnd +
             value + kLineEnd;
    }
    at = amp + 1;
  }
  h += delimiter + "Content-Disposition: form-data; name=" + quoted(fieldName) +
       "; filename=" + quoted(fileName) + kLineEnd + "Content-Type: application/octet-stream" + kLineEnd +
       kLineEnd;
  head_ = h;
}

void MultipartFormBuilder::buildTail() {
  const std::string delimiter = "--" + boundary_;
  tail_ = std::string(kLineEnd) + delimiter + kLineEnd + kDisposition + "Upload\"" + kLineEnd + kLineEnd +
          "Submit Query" + kLineEnd + delimiter + "--";
}

uint64_t MultipartFormBuilder::readChunk(uint64_t remaining) {
  if (bufferPos_ < bufferFill_) return bufferFill_ - bufferPos_;
  bufferFill_ = bufferPos_ = 0;
  const uint64_t want = std::min<uint64_t>(buffer_.size(), remaining);
  if (!file_ || want == 0) return 0;
  size_t got = 0;
  if (!file_->read(buffer_.data(), size_t(want), &got)) return 0;
  bufferFill_ = got;
  return got;
}

}  // namespace coreplayer
