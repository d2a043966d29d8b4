// Fuzzes a group's IP multicast datagrams: the first input byte chooses whether the rest is sealed with the
// group's own keys (so that it reaches the option reader: peer IDs, requests, stream records and
// fragments), sealed with other keys, or handed over as it stands; the group belongs to a member of a test
// world with member updates on. Everything must end in a result, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/p2p/rtmfp/aes_cipher.h"
#include "net/p2p/rtmfp/group.h"
#include "net/p2p/rtmfp/sha256.h"
#include "tests/net/p2p/rtmfp/group_test_world.h"

namespace {

const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const char kText[] = "G:0101";

// The plaintext padded to whole blocks, encrypted and tagged under the key and text.
std::vector<uint8_t> seal(const uint8_t* plain, size_t length, const uint8_t* key, const char* text) {
  const size_t padded = (length + 15) / 16 * 16;
  std::vector<uint8_t> out(padded + 8, 0);
  if (length) std::memcpy(out.data(), plain, length);
  rtmfp::AesCipher cipher;
  uint8_t iv[16] = {};
  uint8_t tag[32];
  if (!cipher.setKey(key, 0, false) ||
      (padded && !cipher.encryptCbc(iv, out.data(), padded / 16, out.data())) ||
      !rtmfp::HmacSha256::hmac(text, std::strlen(text), out.data(), padded, tag))
    return {};
  std::memcpy(out.data() + padded, tag, 8);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 9000) return 0;
  rtmfp_test::GroupWorld world(1);
  auto* group = new rtmfp::Group(world.mesh(0), nullptr, world.peerId(0), true);
  group->setAnnounceKeys(kKey, kText);
  const uint8_t otherKey[16] = {9};
  std::vector<uint8_t> datagram;
  switch (data[0] % 3) {
    case 0:
      datagram = seal(data + 1, size - 1, kKey, kText);
      break;
    case 1:
      datagram = seal(data + 1, size - 1, otherKey, "G:");
      break;
    default:
      datagram.assign(data + 1, data + size);
      break;
  }
  rtmfp::SocketAddress* from = rtmfp_test::loopbackAddress(4000);
  group->receiveDatagram(datagram.data(), static_cast<uint32_t>(datagram.size()), from);
  from->release();
  world.net().advance(2000);
  group->close();
  group->release();
  return 0;
}
