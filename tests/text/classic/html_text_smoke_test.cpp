// The HTML reader's fuzz target run over its seeds and a few thousand random mutations of them in the
// sanitizer build: every input must end without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#define HTML_TEXT_FUZZ_NO_MAIN
#include "fuzz/html_text/target.cpp"

namespace textclassic::testing {
namespace {

TEST(HtmlTextSmokeTest, SeedsAndMutationsEnd) {
  tarro::testing::MovieTestEnv env;
  std::vector<std::vector<uint8_t>> corpus;
  std::filesystem::path dir = std::filesystem::path(TARRO_SOURCE_DIR) / "fuzz/html_text/corpus";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(corpus.empty());
  for (const auto& seed : corpus) EXPECT_GT(htmlTextFuzzInput(env, seed.data(), seed.size()), 0u);
  std::mt19937 rng(7);
  const char pieces[] = "<>/&;#\"'= pbrlifontsize+-";
  for (int round = 0; round < 2000; round++) {
    std::vector<uint8_t> input = corpus[rng() % corpus.size()];
    for (int k = 0, n = 1 + int(rng() % 6); k < n && input.size() > 2; k++) {
      size_t at = 2 + rng() % (input.size() - 2);
      switch (rng() % 3) {
        case 0:
          input[at] = static_cast<uint8_t>(pieces[rng() % (sizeof pieces - 1)]);
          break;
        case 1:
          input.erase(input.begin() + long(at));
          break;
        default:
          input.insert(input.begin() + long(at), static_cast<uint8_t>(rng()));
          break;
      }
    }
    input[0] = static_cast<uint8_t>(rng());
    input[1] = static_cast<uint8_t>(rng());
    htmlTextFuzzInput(env, input.data(), input.size());
    if (round % 200 == 0) env.gc()->collect();
  }
}

}  // namespace
}  // namespace textclassic::testing
