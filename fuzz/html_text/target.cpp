// Feeds arbitrary text to the classic text field's HTML reader: the first byte picks the content version
// (5 to 13), the second the field's options (condenseWhite, multiline, wordWrap), the rest is the markup.
// The field reads it, writes its text back as HTML and reads that again; nothing may fault, and the
// memory and time stay bounded by the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/movie_test_env.h"
#include "text/classic/device/edevice.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"

namespace {

// Device mode with fixed advances, so the layout needs no font.
struct FixedDevice : textclassic::EDevice {
  int32_t measureDeviceText(const uint16_t*, int32_t count, int32_t, int32_t* height) override {
    if (height) *height = 0;
    return 10 * count;
  }
  void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) override {
    *ascent = 12;
    *descent = 3;
    *size = 12;
  }
};

}  // namespace

// One input in `env`'s collector; the length of the HTML the field wrote back.
size_t htmlTextFuzzInput(tarro::testing::MovieTestEnv& env, const uint8_t* data, size_t size) {
  using textclassic::RichEdit;
  if (size < 2 || size > 1 << 16) return 0;
  const int32_t version = 5 + data[0] % 9;
  const uint8_t options = data[1];
  std::string markup(reinterpret_cast<const char*>(data + 2), size - 2);
  markup = markup.c_str();  // up to the first NUL, as a script string would be cut
  textclassic::TextHost host;
  uint32_t flags = RichEdit::kHtml | ((options & 2) ? RichEdit::kMultiline : 0) |
                   ((options & 4) ? RichEdit::kWordWrap : 0);
  RichEdit* r = RichEdit::create(env.gc(), &host, nullptr, version, flags, std::make_unique<FixedDevice>());
  r->condenseWhite = (options & 1) != 0;
  r->setBounds({0, 4000, 0, 2000});
  r->updateTextMatrix(coreplayer::MATRIX::scale(3276, 3276));
  r->setText(markup.c_str(), 1);
  std::string written = r->exportHtml(0, r->length);
  r->setText(written.c_str(), 1);
  r->textWidth();
  r->maxScrollV();
  return written.size();
}

#ifndef HTML_TEXT_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::testing::MovieTestEnv env;
  htmlTextFuzzInput(env, data, size);
  // The field is collected memory: a full collection runs its finaliser before the leak check.
  env.gc()->collect();
  return 0;
}
#endif
