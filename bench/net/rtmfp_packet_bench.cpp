// Full-size RTMFP packets (1184 bytes of cipher text, 1194 with a 10-byte tag) encoded and decoded by
// `SessionCrypto`, with the checksum and with the HMAC, against the same AES-128-CBC (zero IV, no padding)
// and HMAC-SHA256 work done by direct EVP calls on the same bytes in the same run; the ratio counter is ours
// / the direct calls'. The checksum, the project's own code, is computed on both sides.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <vector>

#include "bench/compare.h"
#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/internet_checksum.h"
#include "net/p2p/rtmfp/session_crypto.h"
#include "tests/net/p2p/rtmfp/keyed_pair.h"

namespace {

constexpr int kPacketsPerBatch = 1000;
constexpr uint32_t kPlainBytes = 1181;  // with the 2-byte checksum: 1183, padded to 1184

void check(bool ok) {
  if (!ok) std::abort();
}

// The direct form: one cipher context each way and one MAC context, as a careful caller of EVP would keep.
struct Direct {
  EVP_CIPHER_CTX* encrypt = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* decrypt = EVP_CIPHER_CTX_new();
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* keyed = EVP_MAC_CTX_new(mac);
  uint8_t key[16] = {7};
  uint8_t macKey[32] = {9};

  Direct() {
    check(EVP_EncryptInit_ex(encrypt, EVP_aes_128_cbc(), nullptr, key, nullptr) == 1 &&
          EVP_DecryptInit_ex(decrypt, EVP_aes_128_cbc(), nullptr, key, nullptr) == 1);
    EVP_CIPHER_CTX_set_padding(encrypt, 0);
    EVP_CIPHER_CTX_set_padding(decrypt, 0);
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    check(EVP_MAC_init(keyed, macKey, sizeof macKey, params) == 1);
  }
  ~Direct() {
    EVP_CIPHER_CTX_free(encrypt);
    EVP_CIPHER_CTX_free(decrypt);
    EVP_MAC_CTX_free(keyed);
    EVP_MAC_free(mac);
  }
  void tag(const uint8_t* bytes, size_t n, uint8_t out[32]) {
    EVP_MAC_CTX* working = EVP_MAC_CTX_dup(keyed);
    size_t written = 0;
    check(EVP_MAC_update(working, bytes, n) == 1 && EVP_MAC_final(working, out, &written, 32) == 1);
    EVP_MAC_CTX_free(working);
  }
  // Pads, sums, encrypts, tags; then checks, decrypts and sums again.
  void roundTrip(const std::vector<uint8_t>& plain, bool withHmac, std::vector<uint8_t>& wire,
                 std::vector<uint8_t>& back) {
    const size_t prefix = withHmac ? 0 : 2;
    const size_t padded = (prefix + plain.size() + 15) / 16 * 16;
    std::vector<uint8_t> block(padded, 0xff);
    std::copy(plain.begin(), plain.end(), block.begin() + static_cast<long>(prefix));
    if (!withHmac) {
      uint16_t sum = rtmfp::internetChecksum(block.data() + 2, padded - 2);
      block[0] = static_cast<uint8_t>(sum >> 8);
      block[1] = static_cast<uint8_t>(sum);
    }
    static const uint8_t iv[16] = {};
    int n = 0;
    wire.resize(padded + 32);
    check(EVP_EncryptInit_ex(encrypt, nullptr, nullptr, nullptr, iv) == 1 &&
          EVP_EncryptUpdate(encrypt, wire.data(), &n, block.data(), static_cast<int>(padded)) == 1);
    uint8_t mac[32];
    if (withHmac) tag(wire.data(), padded, mac);
    uint8_t again[32];
    if (withHmac) {
      tag(wire.data(), padded, again);
      check(CRYPTO_memcmp(mac, again, 10) == 0);
    }
    back.resize(padded);
    check(EVP_DecryptInit_ex(decrypt, nullptr, nullptr, nullptr, iv) == 1 &&
          EVP_DecryptUpdate(decrypt, back.data(), &n, wire.data(), static_cast<int>(padded)) == 1);
    if (!withHmac) benchmark::DoNotOptimize(rtmfp::internetChecksum(back.data() + 2, padded - 2));
  }
};

void BM_RtmfpPacket(benchmark::State& state) {
  const bool withHmac = state.range(0) != 0;
  const rtmfp::CryptoSettings settings =
      withHmac ? rtmfp::CryptoSettings{0, 10, 1, 0, 0} : rtmfp::CryptoSettings{2, 0, 0, 2, 0};
  rtmfp_test::KeyedPair keyed(settings, settings);
  check(keyed.ok);
  Direct direct;
  std::vector<uint8_t> plain(kPlainBytes);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> wire(kPlainBytes + rtmfp::SessionCrypto::kMaxOverhead + 32), back(wire.size());
  std::vector<uint8_t> peerWire, peerBack;
  uint32_t encoded = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < kPacketsPerBatch; ++i) {
          uint32_t n = 0;
          check(keyed.initiator.encodePacket(plain.data(), kPlainBytes, wire.data(),
                                             static_cast<uint32_t>(wire.size()), &encoded) &&
                keyed.responder.decodePacket(wire.data(), encoded, back.data(),
                                             static_cast<uint32_t>(back.size()), &n));
        }
      },
      [&] {
        for (int i = 0; i < kPacketsPerBatch; ++i) direct.roundTrip(plain, withHmac, peerWire, peerBack);
      });
  state.counters["packet_bytes"] = encoded;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPacketsPerBatch);
}
BENCHMARK(BM_RtmfpPacket)->ArgName("hmac")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
