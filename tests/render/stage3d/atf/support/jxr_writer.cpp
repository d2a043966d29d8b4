#include "tests/render/stage3d/atf/support/jxr_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
  struct Format {
    uint8_t guid, bpp;
    COLORFORMAT internal;
    bool alpha;
  };
  static constexpr Format kFormats[] = {
      {0x08, 1, Y_ONLY, false},     {0x0B, 2, Y_ONLY, false},     {0x09, 2, YUV_444, false},
      {0x0A, 2, YUV_444, false},    {0x0C, 3, YUV_444, false},    {0x0D, 3, YUV_444, false},
      {0x0E, 4, YUV_444, false},    {0x0F, 4, YUV_444, true},     {0x10, 4, YUV_444, true},
      {0x15, 6, YUV_444, false},    {0x16, 8, YUV_444, true},     {0x17, 8, YUV_444, true},
      {0x1C, 4, CMYK, false},       {0x2C, 5, CMYK, true},        {0x1F, 8, CMYK, false},
      {0x2D, 10, CMYK, true},       {0x3E, 2, Y_ONLY, false},     {0x13, 2, Y_ONLY, false},
      {0x3B, 6, YUV_444, false},    {0x12, 6, YUV_444, false},    {0x3A, 8, YUV_444, true},
      {0x1D, 8, YUV_444, true},     {0x42, 8, YUV_444, false},    {0x40, 8, YUV_444, false},
      {0x11, 4, Y_ONLY, false},     {0x1B, 16, YUV_444, false},   {0x19, 16, YUV_444, true},
      {0x1A, 16, YUV_444, true},    {0x3D, 4, YUV_444, false},    {0x05, 1, Y_ONLY, false},
      {0x3F, 4, Y_ONLY, false},     {0x18, 12, YUV_444, false},   {0x41, 16, YUV_444, false},
      {0x1E, 16, YUV_444, true},    {0x20, 3, NCOMPONENT, false}, {0x21, 4, NCOMPONENT, false},
      {0x26, 6, NCOMPONENT, false},
  };
  const Format* f = nullptr;
  for (const Format& k : kFormats)
    if (k.guid == pixelFormat) f = &k;
  if (!f) throw std::runtime_error("jxr pixel format");
  const uint32_t bpp = f->bpp;
  const bool alpha = f->alpha;
  // The library's encoder leaks a coding context now and then; the tests' own leaks are still reported.
  ATF_ENCODER_LEAK_SCOPE;
  char path[] = "/tmp/atf_jxr_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("temporary file");
  close(fd);
  WMPStream* stream = nullptr;
  if (Failed(CreateWS_File(&stream, path, "wb"))) throw std::runtime_error("jxr stream");
  CWMIStrCodecParam params{};
  params.cfColorFormat = f->internal;
  // The n-channel formats without alpha (0x20 to 0x2B) say how many channels they carry.
  if (f->internal == NCOMPONENT) {
    const uint8_t n = pixelFormat >= 0x26 ? pixelFormat - 0x26 + 3 : pixelFormat - 0x20 + 3;
    params.cChannel = n;
  }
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
  if (!ok || out.empty())
    throw std::runtime_error("jxr encode of pixel format " + std::to_string(pixelFormat));
  return out;
}

Bytes jxrDecAppPixels(const Bytes& file, uint32_t* width, uint32_t* height) {
  char dir[] = "/tmp/atf_jxrdec_XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string in = std::string(dir) + "/in.jxr", out = std::string(dir) + "/out.bmp";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const std::string command = "JxrDecApp -i " + in + " -o " + out + " > /dev/null 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream f(out, std::ios::binary);
  const Bytes bmp((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  if (rc != 0 || bmp.size() < 54) return {};
  auto u16 = [&](size_t at) { return uint32_t(bmp[at] | bmp[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const uint32_t offset = u32(10), w = u32(18), bpp = u16(28);
  const int32_t h = int32_t(u32(22));
  const uint32_t rows = uint32_t(h < 0 ? -h : h), stride = (w * bpp + 31) / 32 * 4;
  if (offset + size_t(stride) * rows > bmp.size()) return {};
  Bytes px;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* row = bmp.data() + offset + size_t(h < 0 ? y : rows - 1 - y) * stride;
    for (uint32_t x = 0; x < w; ++x) {
      switch (bpp) {
        case 32:
          px.insert(px.end(), row + x * 4, row + x * 4 + 4);
          break;
        case 24:
          px.insert(px.end(), {row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255});
          break;
        case 16: {
          // 5-6-5 or 5-5-5 by the green mask.
          const uint32_t v = uint32_t(row[x * 2] | row[x * 2 + 1] << 8);
          const bool six = u32(58) == 0x07E0;
          const uint32_t r = six ? v >> 11 : (v >> 10) & 31, g = six ? (v >> 5) & 63 : (v >> 5) & 31,
                         b = v & 31;
          px.insert(px.end(), {uint8_t(b << 3 | b >> 2), uint8_t(six ? (g << 2 | g >> 4) : (g << 3 | g >> 2)),
                               uint8_t(r << 3 | r >> 2), 255});
          break;
        }
        case 8: {
          const uint8_t* e = bmp.data() + 54 + size_t(row[x]) * 4;
          px.insert(px.end(), {e[0], e[1], e[2], 255});
          break;
        }
        default:
          return {};
      }
    }
  }
  *width = w;
  *height = rows;
  return px;
}

}  // namespace atf_testing
