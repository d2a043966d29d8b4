// The device-font name fuzz target run over its seeds and a few hundred random mutations of them in the
// sanitizer build: every input must end without a fault, and each seed's run shows its glyphs in the font
// its name list resolved to (the system font when nothing in the list is installed).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#define DEVICE_FONT_LISTS_FUZZ_NO_MAIN
#include "fuzz/device_font_lists/target.cpp"

namespace textclassic::testing {
namespace {

TEST(DeviceFontListsSmokeTest, SeedsShowTheirGlyphsAndMutationsEnd) {
  if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  tarro::testing::MovieTestEnv env;
  std::vector<std::vector<uint8_t>> corpus;
  std::filesystem::path dir = std::filesystem::path(TARRO_SOURCE_DIR) / "fuzz/device_font_lists/corpus";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(corpus.empty());
  for (const auto& seed : corpus) EXPECT_GT(deviceFontListInput(env, seed.data(), seed.size()), 0u);
  std::mt19937 rng(17);
  for (int round = 0; round < 400; round++) {
    std::vector<uint8_t> input = corpus[rng() % corpus.size()];
    for (int k = 0, n = 1 + int(rng() % 4); k < n; k++) {
      size_t at = rng() % input.size();
      if (rng() % 4 == 0 && input.size() > 3)
        input.erase(input.begin() + long(at));
      else if (rng() % 3 == 0)
        input.insert(input.begin() + long(at), ',');
      else
        input[at] = static_cast<uint8_t>(rng());
    }
    deviceFontListInput(env, input.data(), input.size());
  }
}

}  // namespace
}  // namespace textclassic::testing
