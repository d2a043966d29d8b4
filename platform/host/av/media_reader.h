// The byte readers behind the host media player: every byte it reads, of a movie file, a playlist or a
// segment, comes through one of these, never through libavformat's own protocols. A file is read through
// `CTFileManager`; an "http:" or "https:" URL through `host::net::URLConnection`, so its loopback-only
// switch and TLS rules hold. Reads block the calling thread (any thread) until bytes or the end arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {
class CTFileManager;
}

namespace host::av {

class MediaReader {
 public:
  virtual ~MediaReader() = default;
  // Up to `count` bytes from the position; 0 at the end; negative on a failure.
  virtual int64_t read(uint8_t* buffer, size_t count) = 0;
  // To `position` from the start; false when it lies outside what the reader can reach.
  virtual bool seek(int64_t position) = 0;
  // The total length, or -1 while it is not known.
  virtual int64_t size() = 0;
};

// The most bytes one HTTP reader holds; a longer body fails its reads past that point.
inline constexpr int64_t kMaxHttpBodyBytes = int64_t{512} << 20;

// The kind of a URL the readers serve: "file:" URLs and plain absolute paths are files, "http:" and
// "https:" are HTTP; anything else is none.
enum class UrlKind { None, File, Http };
UrlKind urlKind(const std::string& url);
// The path a file URL names (its %XX escapes decoded), or the path itself; empty for other kinds.
std::string filePathOf(const std::string& url);

// Opens `url`; null when its kind is none or it cannot be opened (a missing file). An HTTP reader starts
// its transfer at once; its failures show as failed reads. `files` (not owned) must outlive a file reader.
std::unique_ptr<MediaReader> openMediaReader(const std::string& url, CTFileManager& files);

// Whether a URL named inside the media at `top` (a playlist's segment or nested playlist) may be opened:
// for HTTP the same scheme, host and port as `top`; for a file a path under the directory of `top`
// without ".." steps. So a playlist reaches neither a local file nor another host.
bool nestedUrlAllowed(const std::string& top, const std::string& nested);

}  // namespace host::av
