// The shared JPEG tables: a tables-only stream is read, anything else is refused without harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/codecs/jpeg_tables.h"
#include "tests/support/jpeg_streams.h"

namespace coreplayer {
namespace {

using tarro::testing::jpegImageStream;
using tarro::testing::jpegTablesStream;

TEST(JpegTablesTest, ATablesOnlyStreamGivesTheTablesOnce) {
  std::vector<uint8_t> stream = jpegTablesStream();
  JpegTables tables;
  ASSERT_EQ(readJpegTables(&tables, stream.data(), stream.size()), 0);
  EXPECT_TRUE(tables.loaded());
  EXPECT_EQ(tables.quantTableCount(), 2);
  EXPECT_EQ(tables.huffmanTableCount(), 4);
  EXPECT_EQ(readJpegTables(&tables, stream.data(), stream.size()), 2) << "read already";
}

TEST(JpegTablesTest, OtherOrDamagedDataIsRefused) {
  std::vector<uint8_t> tablesOnly = jpegTablesStream();
  std::vector<uint8_t> cut(tablesOnly.begin(), tablesOnly.begin() + long(tablesOnly.size() / 2));
  std::vector<uint8_t> flipped = tablesOnly;
  flipped[3] ^= 0xFF;  // the first table's marker
  const std::string text = "not a jpeg stream at all";
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"a whole image", jpegImageStream()},
      {"cut short", cut},
      {"damaged marker", flipped},
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
  };
  for (const Case& c : cases) {
    JpegTables tables;
    EXPECT_EQ(readJpegTables(&tables, c.bytes.data(), c.bytes.size()), 1) << c.label;
    EXPECT_FALSE(tables.loaded()) << c.label;
  }
}

}  // namespace
}  // namespace coreplayer
