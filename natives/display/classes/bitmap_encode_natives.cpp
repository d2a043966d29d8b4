// BitmapData.encode: a rectangle of the bitmap compressed into a byte array, in the format the class of the
// options object names. Each goes through the project's encoder of that format (media/codecs/png_encoder.h,
// jpeg_encoder.h, jxr_encoder.h), over the bitmap core's rows and a writer at the byte array's position.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "media/codecs/jpeg_encoder.h"
#include "media/codecs/jxr_encoder.h"
#include "media/codecs/png_encoder.h"
#include "natives/display/bitmap_objects.h"
#include "natives/display/bitmap_png_canvas.h"
#include "natives/display/display_units.h"
#include "player/core/avm/player_toplevel.h"
#include "render/soft/bitmap_core.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/native_tables.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kEncodeRectOutside = 2006;
constexpr int32_t kEncodeBadOption = 2004;
constexpr int32_t kEncodeFailed = 3699;

// Writes at the byte array's position and moves it on; the encoder's seeks are positions in the array. A
// store that cannot grow fails the write (the encoder then reports failure) instead of throwing through it.
class ByteArrayPngOutput final : public PngOutput {
 public:
  explicit ByteArrayPngOutput(korvex::ByteArray& bytes) : bytes_(bytes), start_(bytes.position()) {}
  bool begin(const PngCanvas&) override { return true; }
  bool write(const uint8_t* data, size_t length) override {
    const uint64_t end = uint64_t(bytes_.position()) + length;
    if (end > 0xFFFFFFFFu) return false;
    korvex::Exception* caught = nullptr;
    if (!bytes_.tryEnsureCapacity(uint32_t(end), &caught)) return false;
    if (bytes_.length() < end) bytes_.setLength(uint32_t(end));
    if (length) std::memcpy(bytes_.checkedBuffer() + bytes_.position(), data, length);
    bytes_.setPosition(uint32_t(end));
    return true;
  }
  uint64_t position() const override { return bytes_.position(); }
  bool seek(uint64_t position) override {
    if (position > bytes_.length()) return false;
    bytes_.setPosition(uint32_t(position));
    return true;
  }
  int64_t finish() override { return int64_t(bytes_.position() - start_) + 1; }

 private:
  korvex::ByteArray& bytes_;
  uint32_t start_;
};

bool isEncoderOptions(korvex::ScriptObject* self, int32_t classIndex, korvex::Atom value) {
  korvex::ClassClosure* cls = static_cast<PlayerToplevel*>(self->toplevel())->platformClass(classIndex);
  return cls && cls->isType(value);
}

uint32_t encoderOptionSlot(korvex::ScriptObject* object, uint32_t slot) {
  return korvex::AvmCore::toUint32(object->getSlotAtom(slot));
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

korvex::ByteArrayObject* BitmapData_encode(BitmapDataObject* self, RectangleObject* rect, Atom compressor,
                                           korvex::ByteArrayObject* byteArray) {
  korvex::Toplevel* toplevel = self->toplevel();
  BitmapDataObject::checkValid(self, true);
  SBitmapCore& core = *self->bitmapCore();
  if (!rect) toplevel->throwNullArgumentError("rectangle");
  if (korvex::isNullOrUndefined(compressor)) toplevel->throwNullArgumentError("compressor");
  const double* f = scripts_platform::geom::fields(rect);
  const SRECT r = SRECT::intersect(rectangleToIntRect(f[0], f[1], f[2], f[3]),
                                   SRECT{0, core.getWidth(), 0, core.getHeight()});
  if (r.isEmpty() || r.width() == 0 || r.height() == 0) toplevel->throwArgumentError(kEncodeRectOutside);
  if (!byteArray) {
    korvex::ClassClosure* cls = toplevel->builtinClass(korvex::kAmfByteArrayClassIndex);
    Atom argv[1] = {cls->toAtom()};
    byteArray = reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(cls->construct(0, argv)));
  }
  auto* options = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(compressor));
  const PngRect area{r.xmin, r.xmax, r.ymin, r.ymax};
  BitmapPngCanvas canvas(core);
  ByteArrayPngOutput output(byteArray->array());
  int64_t encoded = 0;
  if (isEncoderOptions(self, ids::kClass_PNGEncoderOptions, compressor)) {
    const bool fast = options->getSlotAtom(ids::kSlot_PNGEncoderOptions_fastCompression) == korvex::kTrueAtom;
    encoded = PngEncoder::encode(canvas, area, output, fast);
  } else if (isEncoderOptions(self, ids::kClass_JPEGEncoderOptions, compressor)) {
    const uint32_t quality = encoderOptionSlot(options, ids::kSlot_JPEGEncoderOptions_quality);
    if (quality > JpegEncoder::kMaxQuality) toplevel->throwRangeError(kEncodeRectOutside);
    encoded = JpegEncoder::encode(canvas, area, output, int(quality));
  } else if (isEncoderOptions(self, ids::kClass_JPEGXREncoderOptions, compressor)) {
    const uint32_t quantization = encoderOptionSlot(options, ids::kSlot_JPEGXREncoderOptions_quantization);
    if (quantization > JxrEncoder::kMaxQuantization) toplevel->throwRangeError(kEncodeRectOutside);
    Atom space = options->getSlotAtom(ids::kSlot_JPEGXREncoderOptions_colorSpace);
    if (korvex::isNullOrUndefined(space)) toplevel->throwNullArgumentError("colorspace");
    auto* name = reinterpret_cast<korvex::String*>(korvex::atomPointer(space));
    constexpr struct {
      const char* name;
      JxrEncoder::Chroma chroma;
    } kSpaces[] = {{"4:4:4", JxrEncoder::Chroma::k444},
                   {"4:2:2", JxrEncoder::Chroma::k422},
                   {"4:2:0", JxrEncoder::Chroma::k420},
                   {"auto", JxrEncoder::Chroma::k444}};
    const auto* known = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                                     [&](const auto& s) { return name->equalsLatin1(s.name); });
    if (known == std::end(kSpaces)) toplevel->throwArgumentError(kEncodeBadOption);
    const uint32_t trim = encoderOptionSlot(options, ids::kSlot_JPEGXREncoderOptions_trimFlexBits);
    if (trim > JxrEncoder::kMaxTrim) toplevel->throwRangeError(kEncodeRectOutside);
    encoded = JxrEncoder::encode(canvas, area, output, quantization, known->chroma, trim);
  } else {
    toplevel->throwArgumentError(kEncodeBadOption);
  }
  if (encoded == 0) toplevel->throwError(kEncodeFailed);
  return byteArray;
}

}  // namespace scripts_platform::natives
