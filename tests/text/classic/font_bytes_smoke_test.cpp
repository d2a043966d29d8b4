// The fuzz target of the text device run over its seeds and a few thousand random mutations of them in the
// sanitizer build: every input must end without a fault, and damaged fonts only ever report corrupt data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#define CLASSIC_TEXT_FUZZ_NO_MAIN
#include "fuzz/classic_text/target.cpp"

namespace textclassic::testing {
namespace {

std::vector<std::vector<uint8_t>> seeds() {
  std::vector<std::vector<uint8_t>> out;
  std::filesystem::path dir = std::filesystem::path(TARRO_SOURCE_DIR) / "fuzz/classic_text/corpus";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

TEST(FontBytesSmokeTest, SeedsAreCleanAndMutationsEnd) {
  tarro::testing::RecordingHost movieHost;
  tarro::testing::MovieTestEnv env;
  std::vector<std::vector<uint8_t>> corpus = seeds();
  ASSERT_FALSE(corpus.empty());
  for (const auto& seed : corpus)
    EXPECT_EQ(classicTextFuzzInput(env, movieHost, seed.data(), seed.size()), 0);
  std::mt19937 random(89);
  int corrupt = 0;
  for (int i = 0; i < 3000; i++) {
    std::vector<uint8_t> input = corpus[i % corpus.size()];
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; e++) {
      size_t at = random() % input.size();
      switch (random() % 3) {
        case 0:
          input[at] = static_cast<uint8_t>(random());
          break;
        case 1:
          input.resize(std::max<size_t>(2, at));
          break;
        default:
          input[at] ^= static_cast<uint8_t>(1u << (random() % 8));
          break;
      }
    }
    corrupt += classicTextFuzzInput(env, movieHost, input.data(), input.size()) > 0;
  }
  EXPECT_GT(corrupt, 0);  // some damage is seen as such
}

}  // namespace
}  // namespace textclassic::testing
