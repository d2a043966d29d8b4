// Helpers of the RTMFP support-layer tests: an object that counts its destructions, hex conversion, and the
// output of a known-answer command (python3 or openssl) run on the test's own input bytes.
#pragma once

#include "net/p2p/rtmfp/byte_buffer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "net/p2p/rtmfp/range_set.h"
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

// The VLU encoding of a value.
inline std::vector<uint8_t> vlu(uint64_t value) {
  uint8_t bytes[10];
  return std::vector<uint8_t>(bytes, bytes + rtmfp::encodeVlu(value, bytes));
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

// Python's base ^ exponent mod prime, minimal big-endian hex.
inline std::string powHex(const std::string& base, const std::string& exponent, const std::string& prime) {
  return python("p = int(\"" + prime + "\", 16); r = pow(int(\"" + base + "\", 16), int(\"" + exponent +
                "\", 16), p); print(r.to_bytes((r.bit_length() + 7) // 8, \"big\").hex())");
}

// The 1024-bit prime of group 2, as RFC 2409 prints it.
inline const char* const kPrime1024 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3"
    "CD"
    "3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE"
    "9F"
    "24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

// AES-128-CBC decryption under a zero IV by the openssl command, as hex.
inline std::string opensslDecrypt(const std::vector<uint8_t>& data, const std::vector<uint8_t>& key) {
  std::string escaped;
  for (uint8_t b : data) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", b);
    escaped += octal;
  }
  return commandOutput("printf '" + escaped + "' | openssl enc -d -aes-128-cbc -nopad -K " +
                       toHex(key.data(), 16) +
                       " -iv 00000000000000000000000000000000 | od -An -tx1 -v | tr -d \" \\n\"");
}

// A range set's ranges, low and high, in order.
using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
inline Ranges rangesOf(const rtmfp::RangeSet& set) {
  Ranges out;
  set.forEachRange(
      [](uint64_t low, uint64_t high, void* data) {
        static_cast<Ranges*>(data)->emplace_back(low, high);
        return true;
      },
      &out);
  return out;
}

}  // namespace rtmfp_test
