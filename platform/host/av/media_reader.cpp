#include "platform/host/av/media_reader.h"

#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/files/file_manager.h"
#include "platform/host/files/vexil_file.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"

namespace host::av {

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodeEscapes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string schemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return scheme;
}

class FileReader final : public MediaReader {
 public:
  explicit FileReader(std::unique_ptr<IVexilFileReadOnly> file) : file_(std::move(file)) {}
  int64_t read(uint8_t* buffer, size_t count) override {
    size_t got = 0;
    if (!file_->read(buffer, count, &got)) return -1;
    return static_cast<int64_t>(got);
  }
  bool seek(int64_t position) override {
    int64_t size = 0;
    if (position < 0 || !file_->getSize(&size) || position > size) return false;
    int64_t at = 0;
    return file_->seek(position, 1, &at) && at == position;
  }
  int64_t size() override {
    int64_t size = -1;
    return file_->getSize(&size) ? size : -1;
  }

 private:
  std::unique_ptr<IVexilFileReadOnly> file_;
};

// The thread whose run loop receives the calls of every HTTP reader's connection; it runs for the life of
// the process, so a connection's late calls always find their loop.
RunLoop& loadingLoop() {
  static RunLoop* const loop = [] {
    std::mutex mutex;
    std::condition_variable ready;
    RunLoop* made = nullptr;
    std::thread([&] {
      RunLoop& own = RunLoop::current();
      own.setDrivesVirtualTime(false);
      {
        std::lock_guard<std::mutex> hold(mutex);
        made = &own;
      }
      ready.notify_all();
      own.run();
    }).detach();
    std::unique_lock<std::mutex> hold(mutex);
    ready.wait(hold, [&] { return made != nullptr; });
    return made;
  }();
  return *loop;
}

// What an HTTP reader has received, shared between the reader and its transfer.
struct HttpBody {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint8_t> bytes;
  int64_t expected = -1;
  bool ended = false;
  bool failed = false;

  void end(bool failure) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      ended = true;
      failed = failed || failure;
    }
    changed.notify_all();
  }
};

// One transfer on the loading loop: made, cancelled and destroyed there.
class HttpTransfer final : public net::URLConnectionDelegate {
 public:
  HttpTransfer(std::string url, std::shared_ptr<HttpBody> body)
      : url_(std::move(url)), body_(std::move(body)) {
    net::URLRequest request;
    request.url = url_;
    connection_ = std::make_unique<net::URLConnection>(request, this);
  }
  ~HttpTransfer() override {
    connection_->cancel();
    body_->end(true);
  }

 private:
  void didReceiveResponse(net::URLConnection& connection, const net::URLResponse& response) override {
    if (response.status < 200 || response.status > 299) {
      connection.cancel();
      body_->end(true);
      return;
    }
    {
      std::lock_guard<std::mutex> hold(body_->mutex);
      body_->expected = std::min(response.expectedLength, kMaxHttpBodyBytes);
    }
    body_->changed.notify_all();
  }
  void didReceiveData(net::URLConnection& connection, const uint8_t* bytes, size_t length) override {
    bool over = false;
    {
      std::lock_guard<std::mutex> hold(body_->mutex);
      const size_t room = static_cast<size_t>(kMaxHttpBodyBytes) - body_->bytes.size();
      body_->bytes.insert(body_->bytes.end(), bytes, bytes + std::min(room, length));
      over = length > room;
    }
    body_->changed.notify_all();
    if (over) {
      connection.cancel();
      body_->end(true);
    }
  }
  void didFinish(net::URLConnection&) override { body_->end(false); }
  void didFail(net::URLConnection&, int32_t) override { body_->end(true); }
  // A redirect is followed only to the origin the reader was opened for.
  std::optional<net::URLRequest> willSendRequest(net::URLConnection&, const net::URLRequest& proposed,
                                                 const net::URLResponse&) override {
    if (!nestedUrlAllowed(url_, proposed.url)) return std::nullopt;
    return proposed;
  }
  std::optional<net::URLCredential> didReceiveChallenge(net::URLConnection&,
                                                        const net::URLChallenge&) override {
    return std::nullopt;
  }

  const std::string url_;
  std::shared_ptr<HttpBody> body_;
  std::unique_ptr<net::URLConnection> connection_;
};

// An HTTP body, kept whole as it arrives so that reads and seeks anywhere in it are served from memory.
class HttpReader final : public MediaReader {
 public:
  explicit HttpReader(std::string url)
      : body_(std::make_shared<HttpBody>()), transfer_(std::make_shared<Slot>()) {
    loadingLoop().post([url = std::move(url), body = body_, slot = transfer_] {
      slot->transfer = std::make_unique<HttpTransfer>(url, body);
    });
  }
  ~HttpReader() override {
    loadingLoop().post([slot = transfer_] { slot->transfer.reset(); });
  }

  int64_t read(uint8_t* buffer, size_t count) override {
    HttpBody& b = *body_;
    std::unique_lock<std::mutex> hold(b.mutex);
    b.changed.wait(hold, [&] { return b.ended || position_ < static_cast<int64_t>(b.bytes.size()); });
    if (position_ < static_cast<int64_t>(b.bytes.size())) {
      const size_t n = std::min(count, b.bytes.size() - static_cast<size_t>(position_));
      memcpy(buffer, b.bytes.data() + position_, n);
      position_ += static_cast<int64_t>(n);
      return static_cast<int64_t>(n);
    }
    return b.failed ? -1 : 0;
  }

  bool seek(int64_t position) override {
    if (position < 0) return false;
    HttpBody& b = *body_;
    std::unique_lock<std::mutex> hold(b.mutex);
    b.changed.wait(hold, [&] { return b.ended || position <= static_cast<int64_t>(b.bytes.size()); });
    if (position > static_cast<int64_t>(b.bytes.size())) return false;
    position_ = position;
    return true;
  }

  int64_t size() override {
    HttpBody& b = *body_;
    std::unique_lock<std::mutex> hold(b.mutex);
    b.changed.wait(hold, [&] { return b.ended || b.expected >= 0; });
    if (b.ended && !b.failed) return static_cast<int64_t>(b.bytes.size());
    return b.expected;
  }

 private:
  struct Slot {
    std::unique_ptr<HttpTransfer> transfer;  // on the loading loop only
  };
  std::shared_ptr<HttpBody> body_;
  std::shared_ptr<Slot> transfer_;
  int64_t position_ = 0;
};

}  // namespace

UrlKind urlKind(const std::string& url) {
  if (!url.empty() && url[0] == '/') return UrlKind::File;
  const std::string scheme = schemeOf(url);
  if (scheme == "file") return UrlKind::File;
  if (scheme == "http" || scheme == "https") return UrlKind::Http;
  return UrlKind::None;
}

std::string filePathOf(const std::string& url) {
  if (!url.empty() && url[0] == '/') return url;
  if (!startsWithNoCase(url, "file:")) return {};
  std::string rest = url.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    const size_t slash = rest.find('/', 2);
    // Only a local host (empty or "localhost") names a file here.
    const std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!authority.empty() && strcasecmp(authority.c_str(), "localhost") != 0) return {};
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  const size_t end = rest.find_first_of("?#");
  if (end != std::string::npos) rest.resize(end);
  rest = decodeEscapes(rest);
  if (rest.empty() || rest[0] != '/' || rest.find('\0') != std::string::npos) return {};
  return rest;
}

std::unique_ptr<MediaReader> openMediaReader(const std::string& url, CTFileManager& files) {
  switch (urlKind(url)) {
    case UrlKind::File: {
      const std::string path = filePathOf(url);
      if (path.empty()) return nullptr;
      std::unique_ptr<IVexilFileReadOnly> file = files.openForReading(path);
      if (!file) return nullptr;
      return std::make_unique<FileReader>(std::move(file));
    }
    case UrlKind::Http:
      return std::make_unique<HttpReader>(url);
    case UrlKind::None:
      break;
  }
  return nullptr;
}

bool nestedUrlAllowed(const std::string& top, const std::string& nested) {
  const UrlKind kind = urlKind(top);
  if (kind != urlKind(nested)) return false;
  if (kind == UrlKind::Http) {
    if (schemeOf(top) != schemeOf(nested)) return false;
    std::string topHost, nestedHost;
    int32_t topPort = -1, nestedPort = -2;
    net::hostAndPort(top, &topHost, &topPort);
    net::hostAndPort(nested, &nestedHost, &nestedPort);
    return !topHost.empty() && strcasecmp(topHost.c_str(), nestedHost.c_str()) == 0 && topPort == nestedPort;
  }
  if (kind == UrlKind::File) {
    const std::string topPath = filePathOf(top);
    const std::string path = filePathOf(nested);
    const size_t slash = topPath.rfind('/');
    if (path.empty() || slash == std::string::npos) return false;
    const std::string dir = topPath.substr(0, slash + 1);
    if (path.compare(0, dir.size(), dir) != 0) return false;
    const std::string rest = "/" + path.substr(dir.size()) + "/";
    return rest.find("/../") == std::string::npos && rest.find("/./") == std::string::npos;
  }
  return false;
}

}  // namespace host::av
