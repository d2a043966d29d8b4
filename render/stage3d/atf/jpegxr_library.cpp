// Everything that includes the JPEG XR library's headers lives in this file (their macros must reach no
// other): a memory stream over the checked file, the library's decoder, and one copy of the whole image.
#include "render/stage3d/atf/jpegxr_library.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define TARRO_JXR_CHILD_SANITIZED 1
#endif
#endif

// The library's header defines min and max as macros: it comes after every standard header, and they go.
#include <JXRGlue.h>
#undef min
#undef max

namespace coreplayer {
namespace jpegxr_library {

// The longest a decode may take before its child is ended.
constexpr int kJpegXrDecodeSeconds = 60;

struct Decoder {
  PKImageDecode* decoder = nullptr;
  ~Decoder() {
    if (decoder) decoder->Release(&decoder);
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

const JpegXrPixelLayout* jpegXrPixelLayout(uint8_t pixelFormat) {
  using L = JpegXrPixelLayout;
  static constexpr L kLayouts[] = {
      {kJxrGray8, 1, L::kByte, L::kGray, false, false},
      {0x0B, 2, L::kWord, L::kGray, false, false},     // 16bppGray
      {0x3E, 2, L::kHalf, L::kGray, false, false},     // 16bppGrayHalf
      {0x13, 2, L::kFixed16, L::kGray, false, false},  // 16bppGrayFixedPoint
      {kJxrBgr555, 2, L::kWord, L::kPacked555, false, false},
      {kJxrBgr565, 2, L::kWord, L::kPacked565, false, false},
      {kJxrBgr24, 3, L::kByte, L::kBgr, false, false},
      {kJxrRgb24, 3, L::kByte, L::kRgb, false, false},
      {0x0E, 4, L::kByte, L::kBgr, false, false},  // 32bppBGR: the fourth byte is unused
      {kJxrBgra32, 4, L::kByte, L::kBgr, true, false},
      {kJxrPbgra32, 4, L::kByte, L::kBgr, true, true},
      {0x15, 6, L::kWord, L::kRgb, false, false},        // 48bppRGB
      {0x3B, 6, L::kHalf, L::kRgb, false, false},        // 48bppRGBHalf
      {0x12, 6, L::kFixed16, L::kRgb, false, false},     // 48bppRGBFixedPoint
      {0x42, 8, L::kHalf, L::kRgb, false, false},        // 64bppRGBHalf: the fourth sample is unused
      {0x40, 8, L::kFixed16, L::kRgb, false, false},     // 64bppRGBFixedPoint: likewise
      {0x16, 8, L::kWord, L::kRgb, true, false},         // 64bppRGBA
      {0x17, 8, L::kWord, L::kRgb, true, true},          // 64bppPRGBA
      {0x3A, 8, L::kHalf, L::kRgb, true, false},         // 64bppRGBAHalf
      {0x1D, 8, L::kFixed16, L::kRgb, true, false},      // 64bppRGBAFixedPoint
      {0x11, 4, L::kFloat, L::kGray, false, false},      // 32bppGrayFloat
      {0x1B, 16, L::kFloat, L::kRgb, false, false},      // 128bppRGBFloat: the fourth sample is unused
      {0x19, 16, L::kFloat, L::kRgb, true, false},       // 128bppRGBAFloat
      {0x1A, 16, L::kFloat, L::kRgb, true, true, true},  // 128bppPRGBAFloat: linear colour
      {0x3D, 4, L::kByte, L::kRgbe, false, false},       // 32bppRGBE
      {0x1C, 4, L::kByte, L::kCmyk, false, false},       // 32bppCMYK
      {0x2C, 5, L::kByte, L::kCmyk, true, false},        // 40bppCMYKAlpha
      {0x1F, 8, L::kWord, L::kCmyk, false, false},       // 64bppCMYK
      {0x2D, 10, L::kWord, L::kCmyk, true, false},       // 80bppCMYKAlpha
      {0x05, 1, L::kBit, L::kGray, false, false},        // BlackWhite: a byte a pixel is room for its row
      {0x3F, 4, L::kFixed32, L::kGray, false, false},    // 32bppGrayFixedPoint
      {0x18, 12, L::kFixed32, L::kRgb, false, false},    // 96bppRGBFixedPoint
      {0x41, 16, L::kFixed32, L::kRgb, false, false},    // 128bppRGBFixedPoint: the fourth sample is unused
      {0x1E, 16, L::kFixed32, L::kRgb, true, false},     // 128bppRGBAFixedPoint
  };
  // The n-channel formats without alpha: 3 to 8 channels of bytes (0x20 on) or 16-bit words (0x26 on).
  // (Those with alpha, 0x2E and 0x34 on, the library does not decode.)
  static constexpr auto kChannelLayouts = [] {
    std::array<L, 12> t{};
    for (uint8_t n = 3; n <= 8; ++n) {
      t[n - 3] = {uint8_t(0x20 + n - 3), n, L::kByte, L::kChannels, false, false};
      t[n + 3] = {uint8_t(0x26 + n - 3), uint8_t(2 * n), L::kWord, L::kChannels, false, false};
    }
    return t;
  }();
  for (const L& l : kLayouts)
    if (l.pixelFormat == pixelFormat) return &l;
  for (const L& l : kChannelLayouts)
    if (l.pixelFormat == pixelFormat) return &l;
  return nullptr;
}

uint32_t jpegXrBytesPerPixel(uint8_t pixelFormat) {
  const JpegXrPixelLayout* l = jpegXrPixelLayout(pixelFormat);
  return l ? l->bytesPerPixel : 0;
}

namespace jpegxr_library {

// The decode proper, in the isolated process: writes the pixels to `pixels` (the shared buffer).
bool decodeInto(const uint8_t* data, size_t length, const JpegXrContainer& c, const JpegXrPixelLayout& layout,
                uint8_t* pixels) {
  const uint32_t bpp = layout.bytesPerPixel;
  Decoder d;
  if (!d.open(data, length)) return false;
  PKPixelFormatGUID format;
  I32 w = 0, h = 0;
  d.decoder->GetPixelFormat(d.decoder, &format);
  d.decoder->GetSize(d.decoder, &w, &h);
  const uint8_t* g = reinterpret_cast<const uint8_t*>(&format);
  if (g[15] != c.pixelFormat || uint32_t(w) != c.width || uint32_t(h) != c.height) return false;
  // The library decodes alpha, planar or interleaved, only when asked to.
  if (layout.alpha) d.decoder->WMP.wmiSCP.uAlphaMode = 2;
  const PKRect all{0, 0, w, h};
  return !Failed(d.decoder->Copy(d.decoder, &all, pixels, U32(size_t(c.width) * bpp)));
}

}  // namespace jpegxr_library

// The library is not safe against damaged codestreams: some crash it, and a decode that fails part way
// leaves its contexts behind. It therefore decodes in a child process, into memory shared with this one;
// a child that dies by a signal or reports failure fails the image, and whatever the library allocated goes
// with the child.
bool decodeJpegXrPixels(const uint8_t* data, size_t length, const JpegXrContainer& c, JpegXrPixels* out) {
  *out = {};
  const JpegXrPixelLayout* layout = c.knownGuid ? jpegXrPixelLayout(c.pixelFormat) : nullptr;
  if (!layout) return false;
  const uint32_t bpp = layout->bytesPerPixel;
  const size_t bytes = size_t(c.width) * c.height * bpp;
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return false;
  const pid_t child = fork();
  if (child == 0) {
    // The default actions: a crash of the library ends only the child, silently. Set through the system
    // call itself, since a sanitizer's or fuzzer's handler would otherwise report the child's crash as the
    // program's.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
      } action = {SIG_DFL, 0, nullptr, 0};
      syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
    }
#ifdef TARRO_JXR_CHILD_SANITIZED
    // An error the sanitizer finds inside the library likewise ends only the child.
    __sanitizer_set_death_callback([] { _exit(1); });
#endif
    // The library prints what it does not recognise; none of it belongs in this program's output.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    const bool ok = decodeInto(data, length, c, *layout, static_cast<uint8_t*>(shared));
    _exit(ok ? 0 : 1);
  }
  bool ok = false;
  if (child > 0) {
    // A child that loops on its data (or was forked while another thread held a lock it needs) is ended
    // after a bound far above any real decode: the image fails, the caller never hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJpegXrDecodeSeconds);
    int status = 0;
    pid_t r;
    while ((r = waitpid(child, &status, WNOHANG)) == 0 || (r < 0 && errno == EINTR)) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        r = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ok = r == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (ok) {
    out->width = c.width;
    out->height = c.height;
    out->bytesPerPixel = bpp;
    out->interleavedAlpha = layout->alpha && !c.hasAlphaImage();
    out->bytes.assign(static_cast<uint8_t*>(shared), static_cast<uint8_t*>(shared) + bytes);
  }
  munmap(shared, bytes);
  return ok;
}

}  // namespace coreplayer
