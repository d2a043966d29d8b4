// Everything that includes the JPEG XR library's headers lives in this file (their macros must reach no
// other): a memory stream over the checked file, the library's decoder, and one copy of the whole image.
#include "render/stage3d/atf/jpegxr_library.h"

#include <cstring>

// The library's header defines min and max as macros: it comes after every standard header, and they go.
#include <JXRGlue.h>
#undef min
#undef max

namespace coreplayer {
namespace jpegxr_library {

struct Decoder {
  PKImageDecode* decoder = nullptr;
  bool planarAlpha = false;
  ~Decoder() {
    if (!decoder) return;
    // The library's release ends the colour decoder but not the planar alpha one, whose tables would
    // leak with every file that has an alpha image.
    if (planarAlpha && decoder->WMP.ctxSC_Alpha) {
      ImageStrDecTerm(decoder->WMP.ctxSC_Alpha);
      decoder->WMP.ctxSC_Alpha = nullptr;
    }
    decoder->Release(&decoder);
  }
  bool open(const uint8_t* data, size_t length) {
    WMPStream* stream = nullptr;
    if (Failed(PKImageDecode_Create_WMP(&decoder))) {
      decoder = nullptr;
      return false;
    }
    // The memory stream only reads, whatever its signature says.
    if (Failed(CreateWS_Memory(&stream, const_cast<uint8_t*>(data), length))) return false;
    if (Failed(decoder->Initialize(decoder, stream))) {
      stream->Close(&stream);
      return false;
    }
    decoder->fStreamOwner = TRUE;
    return true;
  }
};

}  // namespace jpegxr_library

using namespace jpegxr_library;

uint32_t jpegXrBytesPerPixel(uint8_t pixelFormat) {
  switch (pixelFormat) {
    case kJxrGray8:
      return 1;
    case kJxrBgr555:
    case kJxrBgr565:
      return 2;
    case kJxrBgr24:
    case kJxrRgb24:
      return 3;
    case kJxrBgra32:
    case kJxrPbgra32:
      return 4;
    default:
      return 0;
  }
}

bool decodeJpegXrPixels(const uint8_t* data, size_t length, const JpegXrContainer& c, JpegXrPixels* out) {
  *out = {};
  const uint32_t bpp = c.knownGuid ? jpegXrBytesPerPixel(c.pixelFormat) : 0;
  if (!bpp) return false;
  Decoder d;
  if (!d.open(data, length)) return false;
  PKPixelFormatGUID format;
  I32 w = 0, h = 0;
  d.decoder->GetPixelFormat(d.decoder, &format);
  d.decoder->GetSize(d.decoder, &w, &h);
  const uint8_t* g = reinterpret_cast<const uint8_t*>(&format);
  if (g[15] != c.pixelFormat || uint32_t(w) != c.width || uint32_t(h) != c.height) return false;
  out->interleavedAlpha = bpp == 4 && !c.hasAlphaImage();
  // The library decodes alpha, planar or interleaved, only when asked to.
  if (bpp == 4) d.decoder->WMP.wmiSCP.uAlphaMode = 2;
  d.planarAlpha = c.hasAlphaImage();
  out->width = c.width;
  out->height = c.height;
  out->bytesPerPixel = bpp;
  out->bytes.assign(size_t(c.width) * c.height * bpp, 0);
  const PKRect all{0, 0, w, h};
  return !Failed(d.decoder->Copy(d.decoder, &all, out->bytes.data(), U32(size_t(c.width) * bpp)));
}

}  // namespace coreplayer
