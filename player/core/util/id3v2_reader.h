// The ID3 tag readers that MP3 sounds of both script engines use. ID3v2: whether a buffer starts with a
// complete tag and its size, then its frames one by one as (identifier, UTF-8 text). Only text frames (T...),
// URL frames (W...) and comments (COMM) are given; comments and user-defined frames (...XXX) give their
// value, not their description. Version 2.2 tags give no frames. The tag's bytes are never read past the
// length given to `open`, and a compressed frame is inflated only to a bounded size. ID3v1: the fields of the
// 128-byte tag at the end of the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class Id3v2Reader {
 public:
  // -1: no valid tag at the start (fewer than 10 bytes, no "ID3", a major version outside 2-4, header flags
  // other than unsynchronisation, extended header and footer); 0: the tag is not complete yet; else the tag's
  // total size (10 + the synchsafe size).
  int64_t open(const uint8_t* data, int64_t length);
  // False at the end of the tag or at a malformed frame; else the next readable frame's four-letter
  // identifier and its text. Encrypted frames, frames with unknown flags or an unknown text encoding, and
  // compressed frames that declare more than 1 MiB (or 64 times their size) are skipped.
  bool nextFrame(std::string* identifier, std::string* text);
  int majorVersion() const { return major_; }

 private:
  std::vector<uint8_t> tag_;  // the frames, unsynchronisation undone
  size_t at_ = 0;
  int major_ = 0;
  bool unsynchronised_ = false;  // version 4: every frame is unsynchronised
};

// The fields of a 128-byte ID3v1 tag, each cut at its zero and with trailing white space removed. Version 1.1
// (byte 125 zero) has a 28-byte comment and the track number in byte 126; `track` is empty otherwise.
struct Id3v1Fields {
  std::string songName, artist, album, year, comment, track, genre;
};
Id3v1Fields readId3v1(const uint8_t* tag);
// Whether the last 128 bytes of the data begin with "TAG".
bool endsWithId3v1(const uint8_t* data, int64_t length);

// Removes trailing spaces, tabs, line feeds and carriage returns in place.
void trimTrailingSpace(char* text);
void trimTrailingSpace(std::string* text);

}  // namespace coreplayer
