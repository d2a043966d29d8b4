// Feeds arbitrary bytes to the device-font text drawing: the first byte picks the options (content version,
// float matrices, a headless font service, the font's probe verdict, the placement matrix), the second the
// length of font 1's font info, followed by that info (name length, name, flags, [language], code table) and
// the text body after its bounds (text matrix, glyph and advance bits, records). The text is drawn twice (the
// test pass, then the remembered verdict). Every read must stay inside the bytes (private copies, so the
// sanitizer sees any read past them) and each call must end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/text/device_text.h"
#include "player/movie/timeline/character_def.h"

namespace {

using namespace coreplayer;

struct FuzzFont : PlatformFont {
  explicit FuzzFont(bool refuse) : refuse(refuse) {}
  uint32_t probe(const char*, uint8_t, int32_t, DeviceTextTarget*, int, int32_t) override { return refuse; }
  void select(const char*, uint8_t, int32_t, DeviceTextTarget*, int, int32_t) override {}
  void draw(DeviceTextTarget*, double, int32_t, int32_t, int32_t, uint32_t, const uint8_t* codes,
            int32_t bytes, const int32_t* advances, int32_t glyphs, int32_t*) override {
    // Touch every byte and advance handed over, so that a count past the run shows.
    for (int32_t i = 0; i < bytes; i++) sum += codes[i];
    for (int32_t i = 0; i < glyphs; i++) sum += static_cast<uint32_t>(advances[i]);
  }
  bool refuse;
  uint32_t sum = 0;
};

struct FuzzHost : DeviceTextHost, PlatformFontService {
  bool findFont(uint16_t id, DeviceFont* out) override {
    if (id != 1 && id != 2) return false;
    out->state = &fontState[id - 1];
    out->info = info.data();
    out->infoLength = static_cast<int32_t>(info.size());
    out->info2 = id == 2;
    return true;
  }
  void adjustToRaster(MATRIX*) override {}
  void flushRaster() override {}
  bool usesFloatMatrices() const override { return floatMatrices; }
  int32_t contentVersion() const override { return version; }
  void requestQuit() override {}
  PlatformFontService& fonts() override { return headless ? headlessFontService() : *this; }
  std::unique_ptr<PlatformFont> newFont() override { return std::make_unique<FuzzFont>(refuse); }

  std::vector<uint8_t> info;
  int32_t fontState[2] = {kDeviceFontUntested, kDeviceFontUntested};
  bool floatMatrices = false, headless = false, refuse = false;
  int32_t version = 9;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  const uint8_t options = data[0];
  const size_t infoLength = data[1] < size - 2 ? data[1] : size - 2;
  FuzzHost host;
  host.version = 5 + (options & 7);
  host.floatMatrices = options & 0x08;
  host.headless = options & 0x10;
  host.refuse = options & 0x20;
  host.info.assign(data + 2, data + 2 + infoLength);
  std::vector<uint8_t> body(data + 2 + infoLength, data + size);
  MATRIX m = options & 0x40 ? MATRIX::scaleFloat(2.5f, 0.75f) : MATRIX::identity();
  if (options & 0x80) m.tx = -70000;
  CharacterDef text;
  text.init(nullptr, 5, kTextChar, 11);
  for (int pass = 0; pass < 2; pass++)
    drawDeviceText(host, &text, body.data(), static_cast<int32_t>(body.size()), m, nullptr);
  return 0;
}
