// Helpers of the RTMFP support-layer tests: an object that counts its destructions, hex conversion, and the
// output of a known-answer command (python3 or openssl) run on the test's own input bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp_test {

class Tracked : public rtmfp::RefObject {
 public:
  explicit Tracked(int* destroyed, int64_t size = 0) : destroyed_(destroyed), size_(size) {}
  ~Tracked() override { ++*destroyed_; }
  int64_t size() const { return size_; }

 private:
  int* destroyed_;
  int64_t size_;
};

inline std::string toHex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

inline std::string toHex(const std::vector<uint8_t>& bytes) {
  return toHex(bytes.data(), bytes.size());
}

inline std::vector<uint8_t> fromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Standard output of a shell command with the trailing newline removed; empty when it failed.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  if (pclose(pipe) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A Python expression's printed value; the program sees `data` (bytes) built from the given hex.
inline std::string python(const std::string& program) {
  return commandOutput("python3 -c '" + program + "'");
}

}  // namespace rtmfp_test
