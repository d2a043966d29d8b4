// The font files of the font manager's tests: FreeSans (fonts-freefont-otf) and any file read whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace textengine::managertest {

inline constexpr const char* kFreeSansPath = "/usr/share/fonts/opentype/freefont/FreeSans.otf";

// The file's bytes, empty when it cannot be read.
inline std::vector<uint8_t> fontFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

}  // namespace textengine::managertest
