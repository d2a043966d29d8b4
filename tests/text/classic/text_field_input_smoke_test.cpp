// The fuzz target of key and pointer sequences run over its seeds and a few hundred random mutations of
// them in the sanitizer build: the target traps when a field breaks its invariants after an event.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#define TEXT_FIELD_INPUT_FUZZ_NO_MAIN
#include "fuzz/text_field_input/target.cpp"

namespace textclassic::testing {
namespace {

TEST(TextFieldInputSmokeTest, SeedsAndMutationsKeepTheSelectionAndTheLinesWhole) {
  std::vector<std::vector<uint8_t>> corpus;
  std::filesystem::path dir = std::filesystem::path(TARRO_SOURCE_DIR) / "fuzz/text_field_input/corpus";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(corpus.empty());
  std::mt19937 random(114);
  for (int i = 0; i < 400; i++) {
    TextWorld world;
    FuzzInputHost host;
    std::vector<uint8_t> input = corpus[i % corpus.size()];
    for (int e = i < int(corpus.size()) ? 0 : 1 + static_cast<int>(random() % 6); e > 0; e--) {
      if (random() % 3 == 0)
        input.push_back(static_cast<uint8_t>(random()));
      else
        input[random() % input.size()] = static_cast<uint8_t>(random());
    }
    textFieldInputFuzzInput(world, host, input.data(), input.size());
    world.releaseFields();
  }
}

}  // namespace
}  // namespace textclassic::testing
