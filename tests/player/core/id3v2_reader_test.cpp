// The ID3 readers: the header's answers (no tag, incomplete, size), frames of versions 2.3 and 2.4 with the
// four text encodings and the byte-order rule, described values, URL frames, frame flags, compression with
// its bounds, unsynchronisation and the extended header, damaged frame sizes; the ID3v1 fields;
// trimTrailingSpace.
#include "player/core/util/id3v2_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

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
  } damaged[] = {{0, 'X'}, {3, 1}, {3, 5}, {5, 0x01}, {5, 0x20}, {6, 0x80}};
  for (const auto& d : damaged) {
    Bytes bad = t;
    bad[d.at] = d.value;
    EXPECT_EQ(reader.open(bad.data(), 4096), -1) << d.at;
  }
  Bytes footer = tag(3, 0x10, {});
  EXPECT_EQ(reader.open(footer.data(), 10), 10);  // the footer flag is known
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
      {"TIT2", "Song\xC3\xA9"}, {"TPE1", "Ar\xF0\x9F\x98\x80"}, {"TALB", "LP"}, {"COMM", "hi"}};
  EXPECT_EQ(got, expected);

  const auto v4 = frames(tag(4, 0, frame(4, "TRCK", text(3, {'7', '/', '9'}))));
  EXPECT_EQ(v4, (std::vector<std::pair<std::string, std::string>>{{"TRCK", "7/9"}}));
  Id3v2Reader reader;
  const Bytes v2 = tag(2, 0, frame(2, "TT2", text(0, {'x'})));
  EXPECT_EQ(reader.open(v2.data(), static_cast<int64_t>(v2.size())), static_cast<int64_t>(v2.size()));
  EXPECT_EQ(reader.majorVersion(), 2);
  std::string id, value;
  EXPECT_FALSE(reader.nextFrame(&id, &value));  // version 2.2 gives no frames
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
  Bytes skipped = frame(3, "tit2", text(0, {'a'}));
  const Bytes after = frame(3, "TIT2", text(0, {'c'}));
  skipped.insert(skipped.end(), after.begin(), after.end());
  EXPECT_EQ(frames(tag(3, 0, skipped)), (std::vector<std::pair<std::string, std::string>>{{"TIT2", "c"}}));
}

using Frames = std::vector<std::pair<std::string, std::string>>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Id3v2Reader, DescribedFramesGiveTheirValueAndUtf16FollowsItsByteOrderRule) {
  const auto got = frames(tag(
      3, 0,
      concat({frame(3, "TXXX", text(0, {'d', 'e', 's', 'c', 0, 'v', 'a', 'l'})),
              frame(3, "WXXX", text(1, {0xFF, 0xFE, 'd', 0, 0, 0, 'h', 't'})),  // the URL is Latin-1
              frame(3, "WOAR", {'h', 't', 't', 'p'}), frame(3, "TIT2", text(1, {0xFF, 0xFE, 'L', 0, 'E', 0})),
              frame(3, "TIT3", text(1, {0xFF, 0xFF, 0, 'B', 0, 'E'})),
              frame(3, "TPE1", text(1, {0xFE, 0xFF, 0, 'x'})),  // FE FF is read as a character
              frame(3, "TPE2", text(1, {0, 'N', 0, 'o'})),
              frame(3, "TPE3", text(2, {0xD8, 0x3D, 0, 'a', 0, 'b'})),  // a lone high surrogate
              frame(3, "TALB", text(4, {'x'})),                         // an unknown encoding
              frame(3, "COMM", text(1, {'e', 'n', 'g', 0})),            // too short for a description
              frame(3, "COMM", text(0, {'e', 'n', 'g', 0, 'o', 'n', 'e'})),
              frame(3, "COMM", text(0, {'e', 'n', 'g', 'd', 0, 't', 'w', 'o'}))})));
  const Frames expected = {{"TXXX", "val"}, {"WXXX", "ht"}, {"WOAR", "http"},
                           {"TIT2", "LE"},  {"TIT3", "BE"}, {"TPE1", "\xEF\xBB\xBFx"},
                           {"TPE2", "No"},  {"TPE3", "b"},  {"COMM", ""},
                           {"COMM", "one"}, {"COMM", "two"}};
  EXPECT_EQ(got, expected);
}

Bytes flagged(int major, const std::string& id, uint16_t flags, const Bytes& body) {
  Bytes f = frame(major, id, body);
  f[8] = static_cast<uint8_t>(flags >> 8);
  f[9] = static_cast<uint8_t>(flags);
  return f;
}

Bytes deflated(const std::string& plain) {
  uLongf n = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(n);
  compress(out.data(), &n, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()));
  out.resize(n);
  return out;
}

Bytes bigEndian32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

TEST(Id3v2Reader, FrameFlagsDecideWhatIsReadAndCompressedFramesInflateWithinBounds) {
  const std::string plain = std::string(1, '\0') + std::string(300, 'z');
  const Bytes packed = deflated(plain);
  const auto v3 = frames(tag(
      3, 0,
      concat({flagged(3, "TIT2", 0x0080, concat({bigEndian32(301), packed})),
              flagged(3, "TIT3", 0x0080, concat({bigEndian32(2u << 20), packed})),  // above 1 MiB: skipped
              flagged(3, "TPE1", 0x0040, text(0, {1, 'x'})),                        // encrypted
              flagged(3, "TPE2", 0x0001, text(0, {'x'})),                           // an unknown flag
              flagged(3, "TPE3", 0x0020, {7, 0, 'g'}),                              // grouped
              flagged(3, "TALB", 0x8000, text(0, {'s'}))})));                       // a status flag
  EXPECT_EQ(v3, (Frames{{"TIT2", std::string(300, 'z')}, {"TPE3", "g"}, {"TALB", "s"}}));

  // Declared far beyond what the frame could hold: skipped, and the walk goes on.
  const Bytes small = deflated(std::string("\0ab", 3));
  EXPECT_EQ(frames(tag(3, 0,
                       concat({flagged(3, "TIT2", 0x0080, concat({bigEndian32(64 * 20), small})),
                               frame(3, "TALB", text(0, {'k'}))}))),
            (Frames{{"TALB", "k"}}));
  // Data that does not inflate to the declared size ends the walk.
  EXPECT_EQ(frames(tag(3, 0,
                       concat({flagged(3, "TIT2", 0x0080, concat({bigEndian32(9), small})),
                               frame(3, "TALB", text(0, {'k'}))}))),
            Frames{});

  // Version 4: the frame's unsynchronisation and data length indicator, grouping, compression.
  Bytes v4 = concat({flagged(4, "TIT2", 0x0003, concat({synchsafe(3), {0, 0xFF, 0, 'a'}})),
                     flagged(4, "TIT3", 0x0040, {9, 0, 'g'}),
                     flagged(4, "TPE1", 0x0009, concat({synchsafe(301), packed})),
                     flagged(4, "TPE2", 0x0004, {1, 0, 'e'}), flagged(4, "TPE3", 0x8000, {0, 'u'})});
  EXPECT_EQ(frames(tag(4, 0, v4)), (Frames{{"TIT2",
                                            "\xC3\xBF"
                                            "a"},
                                           {"TIT3", "g"},
                                           {"TPE1", std::string(300, 'z')}}));
  // Tag-wide unsynchronisation applies to each version-4 frame.
  EXPECT_EQ(frames(tag(4, 0x80, frame(4, "TIT2", {0, 0xFF, 0, 'b'}))), (Frames{{"TIT2",
                                                                                "\xC3\xBF"
                                                                                "b"}}));
}

TEST(Id3v1, FieldsAreCutTrimmedAndVersion11HasATrack) {
  Bytes t(128, 0);
  auto put = [&](size_t at, const std::string& s) { std::memcpy(t.data() + at, s.data(), s.size()); };
  put(0, "TAG");
  put(3, "Title   ");
  put(33, std::string(30, 'a'));
  put(63, "Album");
  put(93, "2001");
  put(97, std::string(30, 'c'));
  t[127] = 17;
  Id3v1Fields v1 = readId3v1(t.data());
  EXPECT_EQ(v1.songName, "Title");
  EXPECT_EQ(v1.artist, std::string(30, 'a'));
  EXPECT_EQ(v1.album, "Album");
  EXPECT_EQ(v1.year, "2001");
  EXPECT_EQ(v1.comment, std::string(30, 'c'));
  EXPECT_EQ(v1.track, "");
  EXPECT_EQ(v1.genre, "17");
  t[125] = 0;
  t[126] = 7;
  v1 = readId3v1(t.data());
  EXPECT_EQ(v1.track, "7");
  EXPECT_EQ(v1.comment, std::string(28, 'c'));

  EXPECT_TRUE(endsWithId3v1(t.data(), 128));
  Bytes longer(200, 1);
  longer.insert(longer.end(), t.begin(), t.end());
  EXPECT_TRUE(endsWithId3v1(longer.data(), static_cast<int64_t>(longer.size())));
  EXPECT_FALSE(endsWithId3v1(longer.data(), static_cast<int64_t>(longer.size()) - 1));
  EXPECT_FALSE(endsWithId3v1(t.data(), 127));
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
