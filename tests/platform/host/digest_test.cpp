// The message digests against the published test vectors, and the incremental form against the one-shot one.
#include "platform/host/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

struct Vector {
  const char* message;
  const char* sha1;
  const char* sha256;
};

const Vector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(Digest, OneShotMatchesTheTestVectors) {
  for (const Vector& v : kVectors) {
    const std::string m = v.message;
    EXPECT_EQ(hexDigest(sha1(m.data(), m.size())), v.sha1) << '"' << m << '"';
    EXPECT_EQ(hexDigest(sha256(m.data(), m.size())), v.sha256) << '"' << m << '"';
  }
}

TEST(Digest, IncrementalInPiecesEqualsOneShotAndStartsOverAfterFinish) {
  for (const Vector& v : kVectors) {
    const std::string m = v.message;
    for (DigestKind kind : {DigestKind::Sha1, DigestKind::Sha256}) {
      Digest digest(kind);
      for (size_t i = 0; i < m.size(); i += 7) digest.update(m.data() + i, std::min<size_t>(7, m.size() - i));
      std::vector<uint8_t> first = digest.finish();
      ASSERT_EQ(first.size(), Digest::sizeOf(kind));
      EXPECT_EQ(hexDigest(first.data(), first.size()), kind == DigestKind::Sha1 ? v.sha1 : v.sha256);
      digest.update(m.data(), m.size());
      EXPECT_EQ(digest.finish(), first) << "finish must leave a fresh digest";
    }
  }
}

}  // namespace
}  // namespace host
