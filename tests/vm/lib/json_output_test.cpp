// The JSON writer's output chain: writes fill each node to its text size and continue in the next one,
// and flattening gives back every byte in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/lib/json_stringify.h"

namespace korvex {
namespace {

std::string flat(const JsonOutputChain& chain) {
  std::vector<uint8_t> out(chain.length());
  chain.flatten(out.data());
  return std::string(out.begin(), out.end());
}

TEST(JsonOutputChainTest, WritesSplitAcrossNodesFlattenIntact) {
  struct Case {
    std::vector<size_t> writes;
    uint32_t nodes;
  } cases[] = {
      {{}, 1},
      {{JsonOutputChain::kNodeText}, 1},
      {{JsonOutputChain::kNodeText, 1}, 2},
      {{JsonOutputChain::kNodeText - 1, 3}, 2},
      {{3 * JsonOutputChain::kNodeText + 7}, 4},
      {{1, 2 * JsonOutputChain::kNodeText, 5000, 9}, 4},
  };
  for (const Case& c : cases) {
    JsonOutputChain chain;
    std::string expected;
    for (size_t n : c.writes) {
      std::string part;
      for (size_t i = 0; i < n; i++) part += char('a' + (expected.size() + i) % 26);
      chain.write(reinterpret_cast<const uint8_t*>(part.data()), part.size());
      expected += part;
    }
    EXPECT_EQ(chain.length(), expected.size());
    EXPECT_EQ(chain.nodeCount(), c.nodes) << expected.size();
    EXPECT_EQ(flat(chain), expected);
  }
}

}  // namespace
}  // namespace korvex
