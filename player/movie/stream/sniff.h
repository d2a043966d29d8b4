// Content sniffing: what a loaded stream is, decided from its first bytes and its response headers. Movies
// and text go to the stream reader; images and MP3 sounds are gathered and wrapped into movies. Every test
// here reads only the bytes it is given.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

// At least 3 bytes beginning with "FWS", "CWS" or "ZWS", in any letter case.
bool hasSwfSignature(const uint8_t* bytes, int64_t length);
// At least 3 bytes beginning with "<?", in any letter case (a text or XML response).
bool hasTextSignature(const uint8_t* bytes, int64_t length);

// One MPEG audio frame header.
struct Mp3FrameHeader {
  int32_t frameBits = 0;  // the whole frame, header included
  int32_t samplesPerFrame = 0;
  int32_t sampleRate = 0;
  int32_t frameBytes() const { return frameBits / 8; }
};

// Parses the 4-byte frame header at `bytes` (false when fewer than 4 bytes, no sync, or a reserved or free
// bit rate, layer, version or sample rate).
bool parseMp3FrameHeader(const uint8_t* bytes, int64_t length, Mp3FrameHeader* out);
// The first position where an MP3 frame starts that is the whole rest of the data or is followed by another
// frame header; -1 when there is none.
int64_t findMp3Start(const uint8_t* bytes, int64_t length);

// Request flags of a sound load.
constexpr uint32_t kRequestStreamingSound = 0x800;
constexpr uint32_t kRequestEventSound = 0x1000;
inline bool isSoundLoad(uint32_t requestFlags) {
  return requestFlags & (kRequestStreamingSound | kRequestEventSound);
}

// The content kind that the gathered bytes decide (ContentKind), or 0 while undecided. Images other than
// JPEG are recognised for movie versions 8 and above; MP3 only for sound loads.
int32_t sniffContentKind(const uint8_t* bytes, int64_t length, uint32_t version, uint32_t requestFlags);

// The response header record: looked up by name, ignoring case.
class ResponseHeaders {
 public:
  void add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }
  // The value of the first header of that name; null when there is none.
  const std::string* find(const char* name) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A "Content-Disposition" whose value contains "attachment": never run as a movie.
bool headersMarkAttachment(const ResponseHeaders& headers);
// "X-Content-Type-Options: nosniff" with a "Content-Type" other than the movie type; no content type does not
// violate.
bool headersViolateNosniff(const ResponseHeaders& headers);

// The movie content type, matched at the start of a "Content-Type" value, ignoring case.
extern const char kMovieContentType[];
bool startsWithNoCase(const std::string& text, const char* prefix);

}  // namespace coreplayer
