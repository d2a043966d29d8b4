#include "tests/render/stage3d/atf/support/jxr_writer.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ATF_ENCODER_LEAK_SCOPE __lsan::ScopedDisabler leaksOfTheEncoder
#endif
#endif
#ifndef ATF_ENCODER_LEAK_SCOPE
#define ATF_ENCODER_LEAK_SCOPE \
  do {                         \
  } while (0)
#endif

// The library's header defines min and max as macros: it comes after every standard header, and they go.
#include <JXRGlue.h>
#undef min
#undef max

namespace atf_testing {

Bytes jxrEncode(uint8_t pixelFormat, uint32_t width, uint32_t height, const Bytes& pixels, bool planarAlpha,
                uint32_t tileRows) {
  PKPixelFormatGUID format = GUID_PKPixelFormat24bppBGR;
  reinterpret_cast<uint8_t*>(&format)[15] = pixelFormat;
  const uint32_t bpp = pixelFormat == 0x08 ? 1 : pixelFormat == 0x09 || pixelFormat == 0x0A ? 2
                       : pixelFormat == 0x0C                             ? 3
                                                                         : 4;
  const bool alpha = bpp == 4;
  // The library's encoder leaks a coding context now and then; the tests' own leaks are still reported.
  ATF_ENCODER_LEAK_SCOPE;
  char path[] = "/tmp/atf_jxr_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("temporary file");
  close(fd);
  WMPStream* stream = nullptr;
  if (Failed(CreateWS_File(&stream, path, "wb"))) throw std::runtime_error("jxr stream");
  CWMIStrCodecParam params{};
  params.cfColorFormat = bpp == 1 ? Y_ONLY : YUV_444;
  params.bdBitDepth = BD_LONG;
  params.bfBitstreamFormat = SPATIAL;
  params.olOverlap = OL_NONE;
  params.sbSubband = SB_ALL;
  params.uiDefaultQPIndex = 1;  // lossless
  params.uiDefaultQPIndexAlpha = 1;
  params.uAlphaMode = alpha ? (planarAlpha ? 2 : 3) : 0;
  if (tileRows > 1) {
    const uint32_t mbRows = (height + 15) / 16;
    params.cNumOfSliceMinus1H = tileRows - 1;
    for (uint32_t i = 1; i < tileRows; ++i) params.uiTileY[i - 1] = i * mbRows / tileRows;
  }
  PKImageEncode* encoder = nullptr;
  bool ok = !Failed(PKImageEncode_Create_WMP(&encoder)) &&
            !Failed(encoder->Initialize(encoder, stream, &params, sizeof(params)));
  if (ok && alpha) encoder->WMP.wmiSCP_Alpha.uiDefaultQPIndex = 1;
  ok = ok && !Failed(encoder->SetPixelFormat(encoder, format)) &&
       !Failed(encoder->SetSize(encoder, I32(width), I32(height))) &&
       !Failed(encoder->SetResolution(encoder, 96.0f, 96.0f)) &&
       !Failed(encoder->WritePixels(encoder, height, const_cast<uint8_t*>(pixels.data()), width * bpp));
  if (encoder) encoder->Release(&encoder);  // closes the stream
  std::ifstream in(path, std::ios::binary);
  Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  if (!ok || out.empty()) throw std::runtime_error("jxr encode");
  return out;
}

}  // namespace atf_testing
