// The ID3v2 tag reader that MP3 sounds of both script engines use: whether a buffer starts with a complete
// tag and its size, then its frames one by one as (identifier, UTF-8 text). Text frames (T...) and comments
// (COMM) give their text; other frames give an empty text. The tag's bytes are never read past the length
// given to `open`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class Id3v2Reader {
 public:
  // -1: no valid tag at the start (fewer than 10 bytes, no "ID3", a major version outside 2-4, unknown
  // flags); 0: the tag is not complete yet; else the tag's total size (10 + the synchsafe size).
  int64_t open(const uint8_t* data, int64_t length);
  // False at the end; else the frame's identifier (three letters in version 2, else four) and its text.
  bool nextFrame(std::string* identifier, std::string* text);
  int majorVersion() const { return major_; }

 private:
  std::vector<uint8_t> tag_;  // the frames, unsynchronisation undone
  size_t at_ = 0;
  int major_ = 0;
};

// Removes trailing spaces, tabs, line feeds and carriage returns in place.
void trimTrailingSpace(char* text);
void trimTrailingSpace(std::string* text);

}  // namespace coreplayer
