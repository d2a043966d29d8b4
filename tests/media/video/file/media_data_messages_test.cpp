// The onTextData and onImageData bodies, byte for byte, and the writer's encodings they rest on: the AMF3
// variable-length integer, long and UTF-16 texts, four-character codes and packed languages.
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "media/video/file/media_data_messages.h"
#include "tests/support/iso_box_writer.h"

namespace coreplayer {
namespace {

using namespace testiso;

// The expected bodies, spelled out with the box writer's byte helpers.
Bytes name(const std::string& s) {
  return cat({be(s.size(), 2), text(s)});
}
Bytes num(const std::string& n, double v) {
  return cat({name(n), be(0, 1), be(std::bit_cast<uint64_t>(v), 8)});
}
Bytes str(const std::string& s) {
  return cat({be(2, 1), be(s.size(), 2), text(s)});
}
Bytes end() {
  return cat({be(0, 2), be(9, 1)});
}
Bytes head(const std::string& message, bool amf3 = false) {
  return cat({amf3 ? be(0, 1) : Bytes{}, str(message), be(8, 1), be(0, 4)});
}
Bytes modifier(const char* type, const Bytes& payload) {
  return box(type, payload);
}
Bytes sampleText(const std::string& s) {
  return cat({be(s.size(), 2), text(s)});
}

// A movie of one track, timescale 600, so track 0 exists and track 1 does not.
class MediaDataMessagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Bytes file = cat(
        {box("ftyp", cat({text("isom"), be(512, 4)})),
         box("moov", cat({mvhd(600), simpleTrack(visualEntry("jpeg", 8, 8, {}), 1, 10, 1, 4096, true)}))});
    MemoryChunkSource source;
    source.write(file.data(), static_cast<int64_t>(file.size()));
    parser_ = new IsoBoxParser();
    std::atomic<bool> abort{false};
    ASSERT_TRUE(parser_->parse(source, abort, -1));
    ASSERT_EQ(parser_->trackCount(), 1u);
  }
  static void TearDownTestSuite() { delete parser_; }

  static std::optional<Bytes> textData(const Bytes& sample, bool amf3 = false, size_t track = 0) {
    MediaDataWriter writer(*parser_, amf3);
    return buildTextDataMessage(writer, track, sample.data(), sample.size());
  }

  static IsoBoxParser* parser_;
};
IsoBoxParser* MediaDataMessagesTest::parser_ = nullptr;

TEST_F(MediaDataMessagesTest, VariableLengthIntegerHoldsTwentyNineBits) {
  const struct {
    uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {200, {0x81, 0x48}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x200000, {0x80, 0xC0, 0x80, 0x00}},
      {0x1FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    MediaDataWriter writer(*parser_, true);
    writer.begin();
    EXPECT_TRUE(writer.putU29(c.value));
    EXPECT_EQ(writer.finish(), cat({c.bytes, end()})) << std::hex << c.value;
  }
  for (uint32_t refused : {0x20000000u, 0x3FFFFFFFu, 0x40000000u, 0xFFFFFFFFu}) {
    MediaDataWriter writer(*parser_, true);
    writer.begin();
    EXPECT_FALSE(writer.putU29(refused)) << std::hex << refused;
    EXPECT_EQ(writer.length(), 0u);
  }
}

TEST_F(MediaDataMessagesTest, CodesAndLanguagesAsText) {
  EXPECT_EQ(languageToText(0x15C7), "eng");
  EXPECT_EQ(languageToText(0), "   ");
  EXPECT_EQ(languageToText(0x7FFF), "\x7F\x7F\x7F");
  EXPECT_EQ(fourCCToText(fourCC("avc1")), "avc1");
  EXPECT_EQ(fourCCToText(0xA96E616D), "\xC2\xA9nam");  // Latin-1 0xA9 becomes two UTF-8 bytes
}

TEST_F(MediaDataMessagesTest, StringValueForms) {
  const std::string longText(70000, 'x');
  const std::string utf16("\xFE\xFF\x00\x41\x00\xE9\x20\xAC\x00\x00\x00\x42", 12);  // stops at the NUL unit
  const struct {
    std::string in;
    Bytes out;
  } cases[] = {
      {"plain", str("plain")},
      {std::string("cut\0here", 8), str("cut")},
      {"\xFF\xFFignored", str("")},
      {utf16, str("A\xC3\xA9\xE2\x82\xAC")},
      {std::string("\xFE\xFF\x00", 3), str("")},  // an odd last byte is no unit
      {longText, cat({be(0x0C, 1), be(70000, 4), text(longText)})},
  };
  for (const auto& c : cases) {
    MediaDataWriter writer(*parser_, false);
    writer.begin();
    writer.putString(c.in);
    EXPECT_EQ(writer.finish(), cat({c.out, end()})) << c.in.substr(0, 16);
  }
}

TEST_F(MediaDataMessagesTest, TextSampleWithModifierBoxes) {
  const Bytes style =
      modifier("styl", cat({be(1, 2), be(0, 2), be(5, 2), be(1, 2), be(3, 1), be(18, 1), be(0x11223344, 4)}));
  const Bytes sample = cat({sampleText("Hello"), modifier("zzzz", be(7, 4)), modifier("dlay", be(1200, 4)),
                            modifier("drpo", cat({be(0xFFFE, 2), be(3, 2)})), style});
  const Bytes expected =
      cat({head("onTextData"), num("trackid", 0), name("text"), str("Hello"), num("scrolldelay", 2),
           num("dropshadowoffsetx", -2), num("dropshadowoffsety", 3), name("style"), be(0x0A, 1), be(1, 4),
           be(3, 1), num("startchar", 0), num("endchar", 5), num("fontid", 1), num("facestyleflags", 3),
           num("fontsize", 18), num("textcolor", 0x11223344), end(), end()});
  EXPECT_EQ(textData(sample), expected);

  // The last box's colour keeps all four bytes; the AMF3 body starts with 0x00.
  const Bytes highlight = cat({sampleText("Hi"), modifier("hclr", be(0xFF00FF80, 4))});
  EXPECT_EQ(textData(highlight, true), cat({head("onTextData", true), num("trackid", 0), name("text"),
                                            str("Hi"), num("highlightcolor", 0xFF00FF80), end()}));

  // Hypertext and karaoke read their variable parts.
  const Bytes link =
      cat({sampleText("ab"),
           modifier("href", cat({be(0, 2), be(2, 2), be(3, 1), text("u:x"), be(1, 1), text("y")})),
           modifier("krok", cat({be(600, 4), be(1, 2), be(300, 4), be(0, 2), be(1, 2)}))});
  EXPECT_EQ(textData(link), cat({head("onTextData"),
                                 num("trackid", 0),
                                 name("text"),
                                 str("ab"),
                                 name("hypertext"),
                                 be(3, 1),
                                 num("startchar", 0),
                                 num("endchar", 2),
                                 name("url"),
                                 str("u:x"),
                                 name("alt"),
                                 str("y"),
                                 end(),
                                 name("karaoke"),
                                 be(3, 1),
                                 num("starttime", 1),
                                 name("highlight"),
                                 be(0x0A, 1),
                                 be(1, 4),
                                 be(3, 1),
                                 num("endtime", 0.5),
                                 num("startchar", 0),
                                 num("endchar", 1),
                                 end(),
                                 end(),
                                 end()}));

  // No modifier boxes: just the track and the text; a declared text longer than the sample is cut to it.
  EXPECT_EQ(textData(cat({be(40, 2), text("short")})),
            cat({head("onTextData"), num("trackid", 0), name("text"), str("short"), end()}));
  // A box of size 0 ends the list.
  EXPECT_EQ(textData(cat({sampleText("x"), be(0, 4), text("tbox"), zeros(8)})),
            cat({head("onTextData"), num("trackid", 0), name("text"), str("x"), end()}));
}

TEST_F(MediaDataMessagesTest, BrokenTextSamplesGiveNoMessage) {
  const Bytes base = sampleText("t");
  const struct {
    const char* what;
    Bytes sample;
  } cases[] = {
      {"a style entry cut short", cat({base, modifier("styl", cat({be(2, 2), zeros(12)}))})},
      {"a box smaller than its header", cat({base, be(4, 4), text("twrp"), be(1, 1)})},
      {"a box longer than the sample", cat({base, be(20, 4), text("hclr"), be(1, 4)})},
      {"a header cut short", cat({base, be(12, 4), text("hc")})},
      {"a text box without its fields", cat({base, modifier("tbox", zeros(6))})},
      {"a link whose text passes its box",
       cat({base, modifier("href", cat({zeros(4), be(9, 1), text("ab")}))})},
      {"a 64-bit size below its header", cat({base, be(1, 4), text("hclr"), be(12, 8)})},
  };
  for (const auto& c : cases) EXPECT_EQ(textData(c.sample), std::nullopt) << c.what;
  EXPECT_EQ(textData(base, false, 1), std::nullopt) << "a track the movie does not have";
}

TEST_F(MediaDataMessagesTest, ImageSampleCarriesItsBytesOnlyInAmf3) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  MediaDataWriter amf0(*parser_, false);
  EXPECT_EQ(buildImageDataMessage(amf0, 0, jpeg.data(), jpeg.size()),
            cat({head("onImageData"), num("trackid", 0), end()}));
  MediaDataWriter amf3(*parser_, true);
  EXPECT_EQ(buildImageDataMessage(amf3, 0, jpeg.data(), jpeg.size()),
            cat({head("onImageData", true), num("trackid", 0), name("data"), be(0x11, 1), be(0x0C, 1),
                 be(9, 1), jpeg, end()}));
  EXPECT_EQ(buildImageDataMessage(amf3, 1, jpeg.data(), jpeg.size()), std::nullopt);
}

// onMetaData of a movie with a video, an audio and a timed-text track, tags, chapters and download rates.
Bytes strictArray(const std::string& n, uint32_t count) {
  return cat({name(n), be(0x0A, 1), be(count, 4)});
}
Bytes object(const std::string& n) {
  return cat({name(n), be(3, 1)});
}
Bytes strProp(const std::string& n, const std::string& s) {
  return cat({name(n), str(s)});
}

TEST(MediaMetaData, DescribesTracksTagsChaptersAndRates) {
  const Bytes ftyp = box("ftyp", cat({text("isom"), be(512, 4), text("isomavc1")}));
  const Bytes pdin = fullBox("pdin", 0, cat({be(1000, 4), be(2, 4)}));
  const Bytes avc = simpleTrack(visualEntry("avc1", 640, 480, avcC()), 10, 100, 3, 1000, true);
  const Bytes aac = simpleTrack(mp4aEntry({0x11, 0x90}), 5, 50, 5, 5000, false, 48000, 1024);
  // Justification -1 and 1; the box stored top 1, left 2, bottom 30, right 40; one font.
  const Bytes tx3g =
      box("tx3g", cat({zeros(6), be(1, 2), be(0x20, 4), be(0xFF, 1),       be(1, 1),  be(0x000000FF, 4),
                       be(1, 2), be(2, 2), be(30, 2),   be(40, 2),         be(0, 2),  be(0, 2),
                       be(1, 2), be(0, 1), be(18, 1),   be(0xFFFFFFFF, 4), be(18, 4), text("ftab"),
                       be(1, 2), be(1, 2), be(5, 1),    text("Serif")}));
  const Bytes timedText = simpleTrack(tx3g, 2, 20, 2, 6000, false, 1000, 100);
  const Bytes spherical = box("uuid", cat({Bytes{0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93, 0x88, 0x14,
                                                 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD},
                                           text("<rdf/>"), zeros(1)}));
  const Bytes titl = fullBox("titl", 0, cat({be(0x15C7, 2), text("Clip"), zeros(1)}));
  const Bytes trkn = box("trkn", box("data", cat({be(0, 4), be(0, 4), Bytes{0, 0, 0, 3, 0, 12, 0, 0}})));
  const Bytes covers[] = {Bytes{1, 2}, Bytes{3}, Bytes{4, 5, 6}};
  Bytes items = trkn;
  for (const Bytes& c : covers) items = cat({items, box("covr", box("data", cat({be(13, 4), be(0, 4), c})))});
  const Bytes meta = box("meta", cat({be(0, 4), box("hdlr", zeros(25)), box("ilst", items)}));
  const Bytes chpl = fullBox("chpl", 0, cat({be(1, 1), be(500, 8), be(5, 1), text("Intro")}));
  const Bytes moov =
      box("moov", cat({mvhd(1000), avc, spherical, aac, timedText, box("udta", cat({titl, meta, chpl}))}));
  const Bytes file = cat({ftyp, pdin, moov});
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  IsoBoxParser parser;
  std::atomic<bool> abort{false};
  ASSERT_TRUE(parser.parse(source, abort, static_cast<int64_t>(file.size())));
  ASSERT_EQ(parser.trackCount(), 3u);
  ASSERT_EQ(parser.tags().size(), 5u);

  const auto description = [&](bool amf3) {
    const Bytes lang = strProp("language", "eng");
    Bytes tags =
        cat({name("tags"), be(8, 1), be(5, 4), strProp("titl-eng", "Clip"), strictArray("trkn", 2), be(0, 1),
             be(std::bit_cast<uint64_t>(3.0), 8), be(0, 1), be(std::bit_cast<uint64_t>(12.0), 8)});
    if (amf3) {
      tags = cat({tags, strictArray("covr", 3)});
      for (const Bytes& c : covers) tags = cat({tags, Bytes{0x11, 0x0C, uint8_t(c.size() * 2 + 1)}, c});
    } else {
      for (int i = 0; i < 3; ++i) tags = cat({tags, num("covr", 0)});
    }
    tags = cat({tags, end()});
    const Bytes textEntry = cat({num("displayflags", 0x20),
                                 num("horizontaljustification", 255),
                                 num("verticaljustification", 1),
                                 num("backgroundcolor", 0xFF),
                                 object("defaulttextbox"),
                                 num("top", 1),
                                 num("left", 2),
                                 num("bottom", 30),
                                 num("right", 40),
                                 end(),
                                 object("defaultstyle"),
                                 num("startchar", 0),
                                 num("endchar", 0),
                                 num("fontid", 1),
                                 num("facestyleflags", 0),
                                 num("fontsize", 18),
                                 num("textcolor", 0xFFFFFFFF),
                                 end(),
                                 strictArray("fonttable", 1),
                                 be(3, 1),
                                 num("fontid", 1),
                                 strProp("fontname", "Serif"),
                                 end()});
    const auto track = [&](double length, double timescale, const char* type, const Bytes& extra) {
      return cat({be(3, 1), num("length", length), num("timescale", timescale), lang,
                  strictArray("sampledescription", 1), be(3, 1), strProp("sampletype", type), extra, end(),
                  end()});
    };
    return cat({head("onMetaData", amf3),
                num("duration", 0.4),
                num("moovposition", double(ftyp.size() + pdin.size() + 8)),
                num("width", 640),
                num("height", 480),
                strProp("videocodecid", "avc1"),
                strProp("audiocodecid", "mp4a"),
                num("avcprofile", 66),
                num("avclevel", 30),
                num("aacaot", 2),
                num("videoframerate", 25),
                strictArray("seekpoints", 1),
                be(3, 1),
                num("time", 0),
                num("offset", 1000),
                end(),
                num("audiosamplerate", 48000),
                num("audiochannels", 2),
                tags,
                strictArray("chapters", 1),
                be(3, 1),
                num("time", 0.5),
                strProp("title", "Intro"),
                end(),
                strictArray("progressivedownloadinfo", 1),
                be(3, 1),
                num("rate", 1000),
                num("initialdelay", 2),
                end(),
                strictArray("trackinfo", 3),
                track(400, 1000, "avc1", {}),
                track(5120, 48000, "mp4a", {}),
                track(200, 1000, "tx3g", textEntry),
                amf3 ? cat({strictArray("sphericalVideoInfo", 1), str("<rdf/>")}) : Bytes{},
                end()});
  };
  for (bool amf3 : {false, true}) {
    MediaDataWriter writer(parser, amf3);
    EXPECT_EQ(buildMetaDataMessage(writer), description(amf3)) << (amf3 ? "AMF3" : "AMF0");
  }
  MediaDataWriter noMovie(false);
  EXPECT_EQ(buildMetaDataMessage(noMovie), std::nullopt);
}

const Bytes kXmpUuid = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                        0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
const std::string kPacket = "<x:xmpmeta>t</x:xmpmeta>";
const Bytes kScanFtyp = box("ftyp", cat({text("isom"), be(512, 4)}));
const Bytes kScanMoov = box("moov", mvhd(600));
const Bytes kScanXmp = box("uuid", cat({kXmpUuid, text(kPacket)}));
const Bytes kScanOtherUuid = box("uuid", cat({Bytes(16, 0x11), text("spherical")}));

struct ScanResult {
  bool answer;
  bool finished;
};

ScanResult scan(XmpScanner& scanner, const Bytes& file, int64_t total) {
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  std::atomic<bool> abort{false};
  const bool answer = scanner.scan(source, abort, total);
  return {answer, scanner.finished()};
}

TEST(XmpScannerTest, FindsThePacketOnlyBeforeOrDirectlyAfterTheMovieBox) {
  const struct {
    const char* what;
    Bytes file;
    bool found;
    bool finished;
  } cases[] = {
      {"directly after the movie box", cat({kScanFtyp, kScanMoov, kScanXmp, box("mdat", zeros(4))}), true,
       false},
      {"after the movie box and another uuid", cat({kScanFtyp, kScanMoov, kScanOtherUuid, kScanXmp}), true,
       false},
      {"before the movie box", cat({kScanFtyp, kScanXmp, kScanMoov}), true, false},
      {"after the movie box and an mdat", cat({kScanFtyp, kScanMoov, box("mdat", zeros(4)), kScanXmp}), false,
       true},
      {"none at all", cat({kScanFtyp, kScanMoov}), false, true},
      {"a 64-bit box before it", cat({kScanFtyp, box("free", zeros(3), true), kScanMoov, kScanXmp}), true,
       false},
      {"a box smaller than its header", cat({kScanFtyp, be(4, 4), text("free"), kScanMoov, kScanXmp}), false,
       true},
  };
  for (const auto& c : cases) {
    XmpScanner scanner;
    const ScanResult result = scan(scanner, c.file, static_cast<int64_t>(c.file.size()));
    EXPECT_EQ(result.answer, c.found) << c.what;
    EXPECT_EQ(result.finished, c.finished) << c.what;
    if (!c.found) {
      EXPECT_EQ(buildXmpDataMessage(scanner, false), std::nullopt) << c.what;
      continue;
    }
    EXPECT_EQ(scanner.xmpData(), cat({text(kPacket), zeros(4)})) << c.what;
    EXPECT_EQ(buildXmpDataMessage(scanner, false),
              cat({head("onXMPData"), name("data"), str(kPacket), end()}));
    EXPECT_EQ(buildXmpDataMessage(scanner, true),
              cat({head("onXMPData", true), name("data"), str(kPacket), end()}));
  }
}

TEST(XmpScannerTest, WaitsForThePacketAsTheFileArrives) {
  const Bytes file = cat({kScanFtyp, kScanMoov, kScanXmp});
  XmpScanner scanner;
  // Unknown length: every piece short of the whole box answers false and leaves the scan open.
  for (size_t cut :
       {size_t{3}, kScanFtyp.size() + 10, kScanFtyp.size() + kScanMoov.size() + 20, file.size() - 1}) {
    const ScanResult result = scan(scanner, Bytes(file.begin(), file.begin() + cut), -1);
    EXPECT_FALSE(result.answer) << cut;
    EXPECT_FALSE(result.finished) << cut;
  }
  EXPECT_TRUE(scan(scanner, file, -1).answer);

  // A known length that cannot hold the box ends the scan.
  XmpScanner cut;
  const Bytes partial = Bytes(file.begin(), file.end() - 4);
  EXPECT_FALSE(scan(cut, partial, static_cast<int64_t>(partial.size())).answer);
  EXPECT_TRUE(cut.finished());
  // Once finished, a scan answers false at once.
  EXPECT_FALSE(scan(cut, file, static_cast<int64_t>(file.size())).answer);

  XmpScanner stopped;
  MemoryChunkSource source;
  source.write(file.data(), static_cast<int64_t>(file.size()));
  std::atomic<bool> abort{true};
  EXPECT_FALSE(stopped.scan(source, abort, static_cast<int64_t>(file.size())));
  EXPECT_FALSE(stopped.finished());
}

}  // namespace
}  // namespace coreplayer
