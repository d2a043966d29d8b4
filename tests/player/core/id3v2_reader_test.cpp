// The ID3v2 reader: the header's answers (no tag, incomplete, size), frames of versions 2.2-2.4 with the
// four text encodings, unsynchronisation and the extended header, damaged frame sizes; trimTrailingSpace.
#include "player/core/util/id3v2_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes synchsafe(uint32_t v) {
  return {static_cast<uint8_t>(v >> 21 & 0x7F), static_cast<uint8_t>(v >> 14 & 0x7F),
          static_cast<uint8_t>(v >> 7 & 0x7F), static_cast<uint8_t>(v & 0x7F)};
}

Bytes frame(int major, const std::string& id, const Bytes& body) {
  Bytes f(id.begin(), id.end());
  const auto n = static_cast<uint32_t>(body.size());
  if (major == 2) {
    f.insert(f.end(), {static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  } else {
    const Bytes size = major == 4 ? synchsafe(n)
                                  : Bytes{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                          static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    f.insert(f.end(), size.begin(), size.end());
    f.insert(f.end(), {0, 0});
  }
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

Bytes text(uint8_t encoding, const Bytes& bytes) {
  Bytes b{encoding};
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

Bytes tag(int major, uint8_t flags, const Bytes& frames, size_t padding = 0) {
  Bytes t{'I', 'D', '3', static_cast<uint8_t>(major), 0, flags};
  const Bytes size = synchsafe(static_cast<uint32_t>(frames.size() + padding));
  t.insert(t.end(), size.begin(), size.end());
  t.insert(t.end(), frames.begin(), frames.end());
  t.resize(t.size() + padding, 0);
  return t;
}

std::vector<std::pair<std::string, std::string>> frames(const Bytes& t) {
  Id3v2Reader reader;
  std::vector<std::pair<std::string, std::string>> out;
  if (reader.open(t.data(), static_cast<int64_t>(t.size())) <= 0) return out;
  std::string id, value;
  while (reader.nextFrame(&id, &value)) out.emplace_back(id, value);
  return out;
}

TEST(Id3v2Reader, TheHeaderAnswersNoTagIncompleteOrItsSize) {
  const Bytes t = tag(3, 0, frame(3, "TIT2", text(0, {'a'})), 4074);
  ASSERT_EQ(t.size(), 4096u);
  Id3v2Reader reader;
  EXPECT_EQ(reader.open(t.data(), 4096), 4096);
  EXPECT_EQ(reader.majorVersion(), 3);
  EXPECT_EQ(reader.open(t.data(), 4095), 0);
  EXPECT_EQ(reader.open(t.data(), 10), 0);
  EXPECT_EQ(reader.open(t.data(), 9), -1);
  const struct {
    size_t at;
    uint8_t value;
  } damaged[] = {{0, 'X'}, {3, 1}, {3, 5}, {5, 0x01}, {5, 0x10}, {6, 0x80}};
  for (const auto& d : damaged) {
    Bytes bad = t;
    bad[d.at] = d.value;
    EXPECT_EQ(reader.open(bad.data(), 4096), -1) << d.at;
  }
  Bytes v4 = tag(4, 0x10, {});
  EXPECT_EQ(reader.open(v4.data(), 10), 10);  // the footer flag is known in version 4
}

TEST(Id3v2Reader, FramesGiveTheirTextInEveryEncoding) {
  Bytes v3 = frame(3, "TIT2", text(0, {'S', 'o', 'n', 'g', 0xE9}));
  const Bytes artist = frame(3, "TPE1", text(1, {0xFF, 0xFE, 'A', 0, 'r', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  const Bytes album = frame(3, "TALB", text(2, {0, 'L', 0, 'P'}));
  const Bytes comment = frame(3, "COMM", text(0, {'e', 'n', 'g', 'd', 'e', 's', 'c', 0, 'h', 'i'}));
  const Bytes picture = frame(3, "APIC", {0, 1, 2, 3});
  for (const Bytes* f : {&artist, &album, &comment, &picture}) v3.insert(v3.end(), f->begin(), f->end());
  const auto got = frames(tag(3, 0, v3, 32));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"TIT2", "Song\xC3\xA9"}, {"TPE1", "Ar\xF0\x9F\x98\x80"}, {"TALB", "LP"}, {"COMM", "hi"}, {"APIC", ""}};
  EXPECT_EQ(got, expected);

  const auto v4 = frames(tag(4, 0, frame(4, "TRCK", text(3, {'7', '/', '9'}))));
  EXPECT_EQ(v4, (std::vector<std::pair<std::string, std::string>>{{"TRCK", "7/9"}}));
  const auto v2 = frames(tag(2, 0, frame(2, "TT2", text(0, {'x'}))));
  EXPECT_EQ(v2, (std::vector<std::pair<std::string, std::string>>{{"TT2", "x"}}));
}

TEST(Id3v2Reader, UnsynchronisationAndTheExtendedHeaderAreUndone) {
  // 0xFF 0x00 stands for 0xFF inside an unsynchronised tag.
  Bytes body = frame(3, "TIT2", text(0, {'a', 0xFF, 'b'}));
  Bytes unsynced;
  for (uint8_t b : body) {
    unsynced.push_back(b);
    if (b == 0xFF) unsynced.push_back(0);
  }
  EXPECT_EQ(frames(tag(3, 0x80, unsynced)), (std::vector<std::pair<std::string, std::string>>{{"TIT2",
                                                                                               "a\xC3\xBF"
                                                                                               "b"}}));
  Bytes extended = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
  extended.insert(extended.end(), body.begin(), body.end());
  EXPECT_EQ(frames(tag(3, 0x40, extended)).size(), 1u);
}

TEST(Id3v2Reader, AFrameLargerThanTheTagEndsTheWalk) {
  Bytes f = frame(3, "TIT2", text(0, {'a'}));
  f[7] = 0x7F;  // size far beyond the tag
  Bytes two = frame(3, "TALB", text(0, {'b'}));
  two.insert(two.end(), f.begin(), f.end());
  EXPECT_EQ(frames(tag(3, 0, two)), (std::vector<std::pair<std::string, std::string>>{{"TALB", "b"}}));
  Bytes lowercase = frame(3, "tit2", text(0, {'a'}));
  EXPECT_TRUE(frames(tag(3, 0, lowercase)).empty());
}

TEST(TrimTrailingSpace, RemovesSpacesTabsAndLineEndsAtTheEndOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"Title   ", "Title"}, {"a b\t\r\n ", "a b"}, {"  lead", "  lead"}, {" \t\n\r", ""}, {"", ""}};
  for (const auto& [in, out] : cases) {
    std::string s = in;
    trimTrailingSpace(&s);
    EXPECT_EQ(s, out);
    std::vector<char> c(in, in + std::strlen(in) + 1);
    trimTrailingSpace(c.data());
    EXPECT_STREQ(c.data(), out);
  }
}

}  // namespace
}  // namespace coreplayer
