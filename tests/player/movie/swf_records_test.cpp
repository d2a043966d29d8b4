#include <gtest/gtest.h>

#include <vector>

#include "bit_writer.h"
#include "player/movie/swf/swf_bit_parser.h"

namespace coreplayer {
namespace {

SwfBitParser over(const std::vector<uint8_t>& bytes) {
  SwfBitParser p;
  p.attach(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  return p;
}

TEST(SwfMatrixRecord, FieldsDefaultsAndAlignment) {
  std::vector<uint8_t> zero{0x00, 0x99};
  SwfBitParser p = over(zero);
  MATRIX m;
  m.a = 7;
  p.readMatrix(&m);
  EXPECT_TRUE(m.isIdentity());
  EXPECT_EQ(m.form, MATRIX::kFixed);
  EXPECT_EQ(p.position, 1);
  EXPECT_FALSE(p.error);

  // 1 + 5 + 2 * 19 + 1 + 5 + 2 * 17 + 5 + 2 * 8 = 105 bits: 14 bytes.
  BitWriter w;
  w.put(1, 1).put(19, 5).putSigned(0x20000, 19).putSigned(-0x10000, 19);
  w.put(1, 1).put(17, 5).putSigned(0x8000, 17).putSigned(-1, 17);
  w.put(8, 5).putSigned(-20, 8).putSigned(100, 8).byte(0x99);
  SwfBitParser q = over(w.bytes());
  q.readMatrix(&m);
  EXPECT_EQ(m.a, 0x20000);
  EXPECT_EQ(m.d, -0x10000);
  EXPECT_EQ(m.b, 0x8000);
  EXPECT_EQ(m.c, -1);
  EXPECT_EQ(m.tx, -20);
  EXPECT_EQ(m.ty, 100);
  EXPECT_EQ(q.position, 14);
  EXPECT_EQ(q.readByte(), 0x99);
  EXPECT_FALSE(q.error);
}

TEST(SwfMatrixRecord, TruncatedAndBoundedReads) {
  // HasScale with n = 31: far more bits than present.
  std::vector<uint8_t> cut{0xFF, 0xFF};
  SwfBitParser p = over(cut);
  MATRIX m;
  p.readMatrix(&m);
  EXPECT_TRUE(p.error);

  std::vector<uint8_t> two{0x00, 0x00};
  SwfBitParser q = over(two);
  q.end = 0;  // the record lies beyond the tag's end
  q.readMatrixBounded(&m);
  EXPECT_TRUE(q.error);
  SwfBitParser r = over(two);
  r.position = 2;
  r.readMatrixBounded(&m);  // no byte present at the position: refused without reading
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.position, 2);
}

TEST(SwfRectRecord, ZeroBitsAndSignedEdges) {
  std::vector<uint8_t> empty{0x00};
  SwfBitParser p = over(empty);
  SRECT r;
  p.readRect(&r);
  EXPECT_EQ(r, (SRECT{0, 0, 0, 0}));
  EXPECT_EQ(p.position, 1);

  // n = 4: xmin 1, xmax 7, ymin -1, ymax -8 -> 00100 0001 0111 1111 1000 (+ 1 pad bit)
  std::vector<uint8_t> bytes{0b00100000, 0b10111111, 0b11000000};
  SwfBitParser q = over(bytes);
  q.readRect(&r);
  EXPECT_EQ(r, (SRECT{1, 7, -1, -8}));
  EXPECT_EQ(q.position, 3);
}

TEST(SwfColorTransformRecord, TermsAndDefaults) {
  const ColorTransform identity;
  // HasAddTerms is the first bit, HasMultTerms the second.
  const struct {
    std::vector<uint8_t> bytes;
    bool withAlpha;
    ColorTransform expected;
  } cases[] = {
      {BitWriter().put(0, 2).put(0, 4).bytes(), false, identity},
      {BitWriter().put(0b01, 2).put(10, 4).putSigned(-256, 10).putSigned(128, 10).putSigned(1, 10).bytes(),
       false, ColorTransform{1, 256, 0, -256, 0, 128, 0, 1, 0}},
      {BitWriter()
           .put(0b10, 2)
           .put(4, 4)
           .putSigned(1, 4)
           .putSigned(2, 4)
           .putSigned(3, 4)
           .putSigned(-1, 4)
           .bytes(),
       true, ColorTransform{2, 256, -1, 256, 1, 256, 2, 256, 3}},
      {BitWriter()
           .put(0b11, 2)
           .put(3, 4)
           .putSigned(1, 3)
           .putSigned(1, 3)
           .putSigned(1, 3)
           .putSigned(-4, 3)
           .putSigned(3, 3)
           .putSigned(3, 3)
           .putSigned(3, 3)
           .putSigned(-4, 3)
           .bytes(),
       true, ColorTransform{3, -4, -4, 1, 3, 1, 3, 1, 3}},
  };
  for (const auto& c : cases) {
    SwfBitParser p = over(c.bytes);
    ColorTransform cx;
    p.readColorTransform(&cx, c.withAlpha);
    EXPECT_EQ(cx, c.expected);
    EXPECT_EQ(p.position, static_cast<int32_t>(c.bytes.size()));
    EXPECT_FALSE(p.error);
  }
}

TEST(SwfColorTransformRecord, BoundedReadsCheckPositionAndEnd) {
  std::vector<uint8_t> bytes = BitWriter().put(0b01, 2).put(10, 4).putSigned(1, 10).putSigned(2, 10).bytes();
  ColorTransform cx;
  SwfBitParser beyond = over(bytes);
  beyond.position = 9;
  beyond.readColorTransformBounded(&cx, false);  // refused without reading
  EXPECT_TRUE(beyond.error);
  EXPECT_EQ(beyond.position, 9);
  SwfBitParser cut = over(bytes);
  cut.readColorTransformBounded(&cx, false);  // the third multiplier lies past the bytes
  EXPECT_TRUE(cut.error);
  std::vector<uint8_t> identity = BitWriter().put(0, 6).byte(0).bytes();
  SwfBitParser whole = over(identity);
  whole.end = 0;
  whole.readColorTransformBounded(&cx, true);  // past the tag's end
  EXPECT_TRUE(whole.error);
}

TEST(SwfColorRecords, RgbRgbaAndColor16) {
  std::vector<uint8_t> bytes{0x11, 0x22, 0x33, 0x44};
  SwfBitParser p = over(bytes);
  EXPECT_EQ(p.readRGBA(false), 0xFF112233u);
  SwfBitParser q = over(bytes);
  EXPECT_EQ(q.readRGBA(true), 0x44112233u);
  SwfBitParser r = over(bytes);
  Color16 c;
  r.readColor16(&c, false);
  EXPECT_EQ(c.red, 0x11);
  EXPECT_EQ(c.blue, 0x33);
  EXPECT_EQ(c.alpha, 255);
  std::vector<uint8_t> short2{0x11, 0x22};
  SwfBitParser s = over(short2);
  EXPECT_EQ(s.readRGBA(true), 0x00112200u);
  EXPECT_TRUE(s.error);
}

std::vector<uint8_t> soundInfoWithEnvelope(int points) {
  std::vector<uint8_t> bytes{0x2D, 0x10, 0, 0,
                             0,    3,    0, static_cast<uint8_t>(points)};  // in point, loops, envelope
  for (int i = 0; i < points; i++) {
    for (uint8_t b :
         {uint8_t(i), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(i * 2), uint8_t(0), uint8_t(9), uint8_t(0)})
      bytes.push_back(b);
  }
  bytes.push_back(0xEE);
  return bytes;
}

TEST(SwfSoundInfoRecord, EnvelopeKeepsEightAndConsumesAll) {
  std::vector<uint8_t> bytes = soundInfoWithEnvelope(10);
  SwfBitParser p = over(bytes);
  SoundInfo info;
  info.outPoint = 77;  // absent fields keep their values
  p.readSoundInfo(&info);
  EXPECT_EQ(info.syncFlags, 2);
  EXPECT_EQ(info.inPoint, 16u);
  EXPECT_EQ(info.outPoint, 77u);
  EXPECT_EQ(info.loopCount, 3);
  EXPECT_EQ(info.envelopeCount, 8);
  EXPECT_EQ(info.envelope[7].position, 7u);
  EXPECT_EQ(info.envelope[7].leftLevel, 14);
  EXPECT_EQ(info.envelope[7].rightLevel, 9);
  EXPECT_EQ(p.readByte(), 0xEE);  // after all ten points
  EXPECT_FALSE(p.error);

  SwfBitParser skipped = over(bytes);
  skipped.readSoundInfo(nullptr);
  EXPECT_EQ(skipped.readByte(), 0xEE);
}

TEST(SwfSoundInfoRecord, FieldsAfterAFailedReadAreZero) {
  std::vector<uint8_t> bytes{0x07, 0x10, 0, 0};  // in point cut short, then out point and loops
  SwfBitParser p = over(bytes);
  SoundInfo info;
  info.outPoint = 5;
  info.loopCount = 5;
  p.readSoundInfo(&info);
  EXPECT_TRUE(p.error);
  EXPECT_EQ(info.inPoint, 0u);
  EXPECT_EQ(info.outPoint, 0u);
  EXPECT_EQ(info.loopCount, 0);
}

}  // namespace
}  // namespace coreplayer
