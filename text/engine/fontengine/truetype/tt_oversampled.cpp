// The rules of oversampled hinting (mode 7): the axis factor and grid step of glyph programs, the plain-axis
// test of deltas, the phantom-point report (made in every mode), and the exceptions for known instruction
// sequences, matched on the exact bytes of the body being executed.
#include <cstring>

#include "text/engine/fontengine/truetype/tt_internal.h"

namespace fontengine::tt {

namespace {

bool mode7(const TtExecState& run) {
  return run.hintingMode == kTtOversampledHinting;
}

bool bodyIs(const TtExecState& run, const uint8_t* bytes, size_t length) {
  return static_cast<size_t>(run.end - run.start) == length && std::memcmp(run.start, bytes, length) == 0;
}

bool bodyStartsWith(const TtExecState& run, const uint8_t* bytes, size_t length, size_t longerThan) {
  const size_t size = static_cast<size_t>(run.end - run.start);
  return size > longerThan && size >= length && std::memcmp(run.start, bytes, length) == 0;
}

constexpr uint8_t kShpixOnPpem[] = {0x4b, 0x54, 0x58, 0x38, 0x1b, 0x21, 0x21, 0x59};
constexpr uint8_t kShpixPpemRange[] = {0x4b, 0x53, 0x23, 0x4b, 0x51, 0x5a,
                                       0x58, 0x38, 0x1b, 0x21, 0x21, 0x59};
constexpr uint8_t kShpixRolled[] = {0x23, 0x4b, 0x54, 0x58, 0x20, 0x20, 0x60, 0xb0, 0x01, 0x60, 0x25,
                                    0x8a, 0x38, 0x1b, 0x23, 0x21, 0x59, 0xb8, 0xff, 0xff, 0x60};
constexpr uint8_t kShpixMeasured[] = {0x20, 0x2f, 0xb0, 0x07, 0x2b, 0x5c, 0x58, 0x20, 0x20,
                                      0x47, 0x23, 0x46, 0x61, 0x6a, 0x20, 0x58, 0x20, 0x64,
                                      0x62, 0x38, 0x1b, 0x21, 0x21, 0x59, 0x1b, 0x21, 0x59};
constexpr uint8_t kRs22[] = {0xb0, 0x16, 0x43, 0x58};
constexpr uint8_t kRs24Rounded[] = {0x01, 0x18, 0xb0, 0x18, 0x43, 0x58};
constexpr uint8_t kRs24[] = {0x01, 0xb0, 0x18, 0x43, 0x58};
constexpr uint8_t kIfMeasured[] = {0x01, 0x20, 0xb0, 0x03, 0x25, 0x23, 0x4a, 0xb0, 0x40,
                                   0x60, 0xb0, 0x20, 0x63, 0x20, 0xb0, 0x00, 0x52, 0x58};
constexpr uint8_t kIfShifts[] = {0xbd, 0x00, 0x0c, 0xff, 0xfb, 0x00, 0x08, 0xff, 0xd6,
                                 0x00, 0x02, 0xff, 0xd6, 0x38, 0x38, 0x38, 0x59};
constexpr uint8_t kWcvtfOff[] = {0xb0, 0x00, 0x45, 0xb0, 0x0a, 0x8b, 0x1b, 0xb0, 0x00, 0x59, 0xb1,
                                 0x21, 0x01, 0x88, 0x52, 0x58, 0xb0, 0x08, 0x63, 0x59, 0x42};
constexpr uint8_t kMirpNoCutIn[] = {0x20, 0x20, 0xb0, 0x01, 0x60, 0x46, 0xb0, 0x40, 0x23, 0x42, 0x2f, 0xb0,
                                    0x01, 0x60, 0x20, 0xb0, 0x64, 0xe0, 0x00, 0xb0, 0x03, 0xe0, 0x01};

}  // namespace

bool oversampledGlyph(const TtExecState& run) {
  return mode7(run) && run.global->programKind == kTtGlyphProgram;
}

int32_t axisFactor(const TtExecState& run) {
  if (!oversampledGlyph(run)) return 1;
  if (run.projY == 0) return run.xOversampling == 1 ? 1 : 16;
  if (run.projX == 0) return run.yOversampling == 1 ? 1 : 16;
  return 16;
}

int32_t gridStep(const TtExecState& run) {
  return axisFactor(run) == 1 ? 64 : 4;
}

bool plainProjection(const TtExecState& run) {
  if (run.global->programKind != kTtGlyphProgram) return true;
  if (run.projY == 0) return run.xOversampling == 1;
  if (run.projX == 0) return run.yOversampling == 1;
  return false;
}

void reportPhantom(TtExecState& run) {
  if ((run.projY != 0 && run.yOversampling == 1) || (run.projX != 0 && run.xOversampling == 1))
    run.resultFlags |= kTtFlagPhantomReport;
}

bool isPhantomReference(const TtExecState& run) {
  if (run.global->programKind != kTtGlyphProgram) return false;
  const TtZone& z = run.zones[run.zp0];
  if (z.contourCount <= 0 || z.contourCount > run.global->maxp->maxContours) return false;
  const int32_t first = z.contourEnds[z.contourCount - 1] + 1;
  return run.rp0 == first || run.rp0 == first + 1;
}

ShpixRule shpixRule(const TtExecState& run) {
  if (!oversampledGlyph(run)) return kShpixKeep;
  if (bodyIs(run, kShpixOnPpem, sizeof kShpixOnPpem) || bodyIs(run, kShpixRolled, sizeof kShpixRolled) ||
      bodyIs(run, kShpixMeasured, sizeof kShpixMeasured))
    return kShpixZeroBoth;
  if (bodyIs(run, kShpixPpemRange, sizeof kShpixPpemRange)) return kShpixZeroXClampY;
  return kShpixKeep;
}

bool rsReadsZero(const TtExecState& run, int32_t index) {
  if (!oversampledGlyph(run)) return false;
  if (index == 22) return bodyStartsWith(run, kRs22, sizeof kRs22, 4);
  if (index == 24)
    return bodyStartsWith(run, kRs24Rounded, sizeof kRs24Rounded, 6) ||
           bodyStartsWith(run, kRs24, sizeof kRs24, 6);
  return false;
}

bool ifForcedFalse(const TtExecState& run, const uint8_t* ip) {
  if (!oversampledGlyph(run)) return false;
  if (bodyStartsWith(run, kIfMeasured, sizeof kIfMeasured, 18)) return true;
  return static_cast<size_t>(run.end - ip) > 17 && std::memcmp(ip, kIfShifts, sizeof kIfShifts) == 0;
}

bool wcvtfSwitchesOff(const TtExecState& run, const uint8_t* ip, int32_t index) {
  return mode7(run) && run.global->programKind == kTtControlValueProgram && index == 0 &&
         static_cast<size_t>(run.end - ip) == sizeof kWcvtfOff &&
         std::memcmp(ip, kWcvtfOff, sizeof kWcvtfOff) == 0;
}

bool mirpSkipsCutIn(const TtExecState& run, uint8_t opcode) {
  return opcode == 0xE0 && oversampledGlyph(run) && bodyIs(run, kMirpNoCutIn, sizeof kMirpNoCutIn);
}

bool mirpLeavesPoint(const TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  return opcode == 0xE4 && run.global->ppem <= 10 && run.end - run.start == 231 && ip - 1 - run.start == 177;
}

}  // namespace fontengine::tt
