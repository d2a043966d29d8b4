// The construction fuzz target run over its seeds and a few thousand random mutations of them in the
// sanitizer build: every input must end without a fault, and the seed builds its field cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#define EDIT_TEXT_TAG_FUZZ_NO_MAIN
#include "fuzz/edit_text_tag/target.cpp"

namespace textclassic::testing {
namespace {

TEST(EditTextTagSmokeTest, SeedsAreCleanAndMutationsEnd) {
  tarro::testing::RecordingHost movieHost;
  tarro::testing::MovieTestEnv env;
  std::vector<std::vector<uint8_t>> corpus;
  std::filesystem::path dir = std::filesystem::path(TARRO_SOURCE_DIR) / "fuzz/edit_text_tag/corpus";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(corpus.empty());
  for (const auto& seed : corpus)
    EXPECT_EQ(editTextTagFuzzInput(env, movieHost, seed.data(), seed.size()), 0);
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; round++) {
    std::vector<uint8_t> input = corpus[rng() % corpus.size()];
    for (int k = 0, n = 1 + int(rng() % 4); k < n; k++) {
      size_t at = rng() % input.size();
      if (rng() % 4 == 0 && input.size() > 3)
        input.erase(input.begin() + long(at));
      else
        input[at] = static_cast<uint8_t>(rng());
    }
    editTextTagFuzzInput(env, movieHost, input.data(), input.size());
    if (round % 300 == 0) env.gc()->collect();
  }
}

}  // namespace
}  // namespace textclassic::testing
