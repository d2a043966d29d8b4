// Content sniffing: the signature table with its version and sound-load conditions, MP3 frame headers and
// the two-frame test, and the response-header rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/movie/stream/sniff.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/movie/media_fixtures.h"

namespace coreplayer {
namespace {

using media::Bytes;

Bytes text(const char* s) {
  return Bytes(s, s + std::strlen(s));
}

TEST(ContentSniff, SignatureTable) {
  Bytes mp3One = media::mp3Frame();
  Bytes mp3Two = media::mp3Frames(2);
  Bytes riff = text("RIFF");
  riff.insert(riff.end(), mp3Two.begin(), mp3Two.end());
  Bytes mp3Short = mp3One;
  mp3Short.pop_back();  // a lone frame that is cut short is no MP3
  Bytes png = media::png(4, 4);
  Bytes gif = text("GIF89a\x04\x00\x04\x00");
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t version;
    uint32_t flags;
    int32_t kind;
  };
  const Case cases[] = {
      {"movie", text("FWS"), 7, 0, kContentMovie},
      {"movie in lower case", text("cwS"), 7, 0, kContentMovie},
      {"movie needs 3 bytes", text("FW"), 7, 0, 0},
      {"text", text("<?x"), 7, 0, kContentMovie},
      {"2-byte <? decides nothing", text("<?"), 7, 0, 0},
      {"JPEG", {0xFF, 0xD8}, 5, 0, kContentJpeg},
      {"PNG at version 7", png, 7, 0, 0},
      {"PNG at version 8", png, 8, 0, kContentPng},
      {"GIF at version 8", gif, 8, 0, kContentGif},
      {"JPEG XR", {0x49, 0x49, 0xBC, 0x01}, 10, 0, kContentJpegXr},
      {"texture", text("ATF"), 10, 0, kContentTexture},
      {"one-frame MP3", mp3One, 9, kRequestEventSound, kContentEventSound},
      {"streaming MP3", mp3Two, 9, kRequestStreamingSound, kContentStreamSound},
      {"MP3 outside a sound load", mp3Two, 9, 0, 0},
      {"RIFF is not MP3", riff, 9, kRequestEventSound, 0},
      {"cut frame", mp3Short, 9, kRequestEventSound, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sniffContentKind(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), c.version, c.flags),
              c.kind)
        << c.name;
}

TEST(ContentSniff, Mp3FrameHeaders) {
  struct Case {
    uint8_t b1, b2;
    bool ok;
    int32_t bytes, samples, rate;
  };
  const Case cases[] = {
      {0xFB, 0x90, true, 417, 1152, 44100},  // MPEG-1 layer III 128 kbit/s
      {0xFB, 0x92, true, 418, 1152, 44100},  // padded
      {0xF3, 0x90, true, 261, 576, 22050},   // MPEG-2 layer III 80 kbit/s at 22.05 kHz
      {0xFF, 0x90, true, 312, 384, 44100},   // layer I 288 kbit/s
      {0xEB, 0x90, false, 0, 0, 0},          // reserved version
      {0xF9, 0x90, false, 0, 0, 0},          // reserved layer
      {0xFB, 0xF0, false, 0, 0, 0},          // bad bit rate
      {0xFB, 0x0C, false, 0, 0, 0},          // free bit rate, reserved sample rate
  };
  for (const Case& c : cases) {
    uint8_t h[4] = {0xFF, c.b1, c.b2, 0x64};
    Mp3FrameHeader out;
    ASSERT_EQ(parseMp3FrameHeader(h, 4, &out), c.ok) << std::hex << int(c.b1) << " " << int(c.b2);
    if (!c.ok) continue;
    EXPECT_EQ(out.frameBytes(), c.bytes);
    EXPECT_EQ(out.samplesPerFrame, c.samples);
    EXPECT_EQ(out.sampleRate, c.rate);
  }
  uint8_t h[4] = {0xFF, 0xFB, 0x90, 0x64};
  Mp3FrameHeader out;
  EXPECT_FALSE(parseMp3FrameHeader(h, 3, &out));
  // The first frame found after leading garbage.
  Bytes data = {0x00, 0xFF, 0x12};
  Bytes frames = media::mp3Frames(2);
  data.insert(data.end(), frames.begin(), frames.end());
  EXPECT_EQ(findMp3Start(data.data(), static_cast<int64_t>(data.size())), 3);
}

TEST(ContentSniff, ResponseHeaderRules) {
  ResponseHeaders none;
  EXPECT_FALSE(headersMarkAttachment(none));
  EXPECT_FALSE(headersViolateNosniff(none));

  ResponseHeaders attachment;
  attachment.add("content-disposition", "Attachment; filename=\"a.swf\"");
  EXPECT_TRUE(headersMarkAttachment(attachment));

  struct Case {
    const char* options;
    const char* type;  // null: no content type
    bool violates;
  };
  const Case cases[] = {
      {"nosniff", "text/plain", true},
      {"NoSniff", "Application/X-Drumlin-Vexil; charset=x", false},
      {"nosniff", nullptr, false},
      {"other", "text/plain", false},
  };
  for (const Case& c : cases) {
    ResponseHeaders h;
    h.add("X-Content-Type-Options", c.options);
    if (c.type) h.add("Content-Type", c.type);
    EXPECT_EQ(headersViolateNosniff(h), c.violates) << c.options << " " << (c.type ? c.type : "-");
  }
}

}  // namespace
}  // namespace coreplayer
