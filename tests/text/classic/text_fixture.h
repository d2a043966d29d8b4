// The text tests' fixture: a `TextWorld` per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/classic/text_world.h"

namespace textclassic::testing {

class TextTest : public ::testing::Test, public TextWorld {};

// Text of a field as one string per line.
inline std::vector<std::string> lineTexts(const RichEdit& r) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < r.lineCount(); i++) {
    std::string s;
    for (const EChar& c : r.line(i)->chars) s += c.code < 128 ? static_cast<char>(c.code) : '?';
    out.push_back(s);
  }
  return out;
}

}  // namespace textclassic::testing
