// The JSON parser over a directory of documents written from the grammar's cases: every y_ document
// parses, every n_ document is SyntaxError 1132, except the documents listed below, which the grammar
// refuses and the parser accepts on purpose (existing content relies on them).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/scripts/core/builtin_world.h"

namespace scripts_core::testing {
namespace {

constexpr int32_t kInvalidParseInput = 1132;

// Leading zeros of numbers are read as decimal digits.
const std::set<std::string> kAcceptedDeviations = {
    "n_number_leading_zero.json",
    "n_number_negative_leading_zero.json",
    "n_array_leading_zero.json",
};

class JsonConformanceTest : public BuiltinWorld {};

TEST_F(JsonConformanceTest, AcceptedAndRefusedDocuments) {
  std::filesystem::path dir = std::filesystem::path(TARRO_TEST_DATA) / "json_conformance";
  int accepted = 0, refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Atom text =
        core->newStringUTF8(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()))->toAtom();
    int32_t error = errorOf([&] { call(cls(ids::kClass_JSON)->toAtom(), "parse", {text}); });
    bool shouldParse = name.rfind("y_", 0) == 0 || kAcceptedDeviations.count(name);
    if (shouldParse) {
      EXPECT_EQ(error, -1) << name;
      accepted++;
    } else {
      EXPECT_EQ(error, kInvalidParseInput) << name;
      refused++;
    }
  }
  EXPECT_GT(accepted, 40);
  EXPECT_GT(refused, 40);
}

}  // namespace
}  // namespace scripts_core::testing
