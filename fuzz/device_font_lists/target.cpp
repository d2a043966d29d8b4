// A device-font field's format names its font from arbitrary bytes: the first byte picks the content
// version (5 to 13) and the style, the rest is the format's face name (a comma-separated list, invalid
// UTF-8, Shift-JIS generic names, anything) and, cut at the first zero, its legacy name. The field's device
// resolves it through a private four-entry cache (`resolveDeviceFont`, the list split into pieces, the
// generic names and the PostScript table) and measures and draws a short run in whatever it found.
#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "tests/support/movie_test_env.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace {

using textclassic::ECharFormat;
using textclassic::RichEdit;

// A run's glyphs are counted, not drawn.
struct CountingSink : textclassic::DeviceGlyphSink {
  void showGlyphs(fontengine::FontFace*, double, int32_t, const std::vector<uint16_t>& glyphs,
                  const std::vector<double>&) override {
    count += glyphs.size();
  }
  size_t count = 0;
};

// The input's field made on `host` with a device over `cache`, its font resolved, a run measured and shown;
// the number of glyphs shown. A function of its own, so that no frame holds the field when the caller
// collects it (an unoptimised build keeps every local in its frame, where the collector's stack scan finds
// it).
[[gnu::noinline]] size_t showDeviceFontList(tarro::testing::MovieTestEnv& env, textclassic::TextHost& host,
                                            textclassic::CTFontCache& cache, const uint8_t* data,
                                            size_t size) {
  const int32_t version = 5 + data[0] % 9;
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  RichEdit* r = RichEdit::create(env.gc(), &host, nullptr, version, RichEdit::kMultiline,
                                 std::make_unique<textclassic::CGTextDevice>(&cache));
  r->charFormat.setFace(name, name.substr(0, name.find('\0')));
  r->charFormat.setSize(-(20 + 20 * (data[0] >> 4)));
  r->charFormat.setFlags((data[0] & 0x10) ? ECharFormat::kBold : 0);
  r->updateTextMatrix(coreplayer::MATRIX::scale(3276, 3276));
  size_t shown = 0;

  textclassic::resolveDeviceFont(r->charFormat, *r, version, cache);
  if (auto* device = dynamic_cast<textclassic::CGTextDevice*>(r->device.get())) {
    static const uint16_t kRun[] = {'A', ' ', 0x4E00, '\t', 0xD83D, 0xDE00, 'z'};
    device->begin();
    device->selectFormat(&r->charFormat, version);
    int32_t height = 0;
    device->measureDeviceText(kRun, 7, version, &height);
    CountingSink sink;
    device->measureOrDrawDeviceRun(kRun, 7, version, &sink);
    device->end();
    shown = sink.count;
  }
  return shown;
}

}  // namespace

// One input in `env`'s collector; the number of glyphs the run showed.
size_t deviceFontListInput(tarro::testing::MovieTestEnv& env, const uint8_t* data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  textclassic::TextHost host;
  // The field's device and the resolution share one private cache, emptied with each input.
  textclassic::CTFontCache cache;
  const size_t shown = showDeviceFontList(env, host, cache, data, size);
  // The field is collected memory: a full collection runs its finaliser before the cache goes.
  env.gc()->collect();
  return shown;
}

#ifndef DEVICE_FONT_LISTS_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::testing::MovieTestEnv env;
  deviceFontListInput(env, data, size);
  return 0;
}
#endif
