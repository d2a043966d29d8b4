// SHA-1 and SHA-256 over libcrypto: the one message digest of the project. Incremental (`Digest`) or one-shot
// (`sha1`, `sha256`), with `hexDigest` for the lowercase hex text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class DigestKind { Sha1, Sha256 };

class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  static size_t sizeOf(DigestKind kind) { return kind == DigestKind::Sha1 ? 20 : 32; }

  void update(const void* data, size_t size);
  // The digest of everything given since construction or the last `finish`; the object then starts over.
  std::vector<uint8_t> finish();

 private:
  struct State;
  DigestKind kind_;
  std::unique_ptr<State> state_;
};

std::array<uint8_t, 20> sha1(const void* data, size_t size);
std::array<uint8_t, 32> sha256(const void* data, size_t size);
std::string hexDigest(const uint8_t* bytes, size_t size);
template <size_t N>
std::string hexDigest(const std::array<uint8_t, N>& bytes) {
  return hexDigest(bytes.data(), N);
}

}  // namespace host
