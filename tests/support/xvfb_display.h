// A virtual X display of a test (Xvfb, on a display number it picks itself, no TCP listener), whose screen
// the test reads back: Xvfb keeps it in a file in the XWD form, which `pixel` reads. Header-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarro::support {

class XvfbDisplay {
 public:
  // A screen of width x height at 24 bits; `dir` holds its framebuffer file.
  XvfbDisplay(const std::filesystem::path& dir, int width, int height) : dir_(dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir", dir.c_str(),
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    // The display number once the server is ready (it writes it then), waited for at most 20 s.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && ::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }

  // The screen's pixels as 0xRRGGBB, row by row; empty when the framebuffer cannot be read.
  std::vector<uint32_t> screen(int* width = nullptr, int* height = nullptr) const {
    std::ifstream in(dir_ / "Xvfb_screen0", std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t i) {
      const size_t at = i * 4;
      return at + 4 <= b.size() ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 |
                                      uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3])
                                : 0u;
    };
    // The XWD header: its size, then the image's form (words 7, 11, 12 and 19 are the byte order, the bits
    // per pixel, the bytes per line and the colour count).
    const uint32_t headerSize = word(0), w = word(4), h = word(5), lsbFirst = word(7) == 0, bpp = word(11),
                   stride = word(12), colours = word(19);
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if (bpp != 32 || w == 0 || h == 0 || start + size_t(stride) * h > b.size()) return {};
    std::vector<uint32_t> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++) {
      for (uint32_t x = 0; x < w; x++) {
        const uint8_t* q = &b[start + size_t(y) * stride + size_t(x) * 4];
        const uint32_t v = lsbFirst ? uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16
                                    : uint32_t(q[3]) | uint32_t(q[2]) << 8 | uint32_t(q[1]) << 16;
        out[size_t(y) * w + x] = v & 0xFFFFFF;
      }
    }
    if (width) *width = int(w);
    if (height) *height = int(h);
    return out;
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace tarro::support
