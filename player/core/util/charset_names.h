// The player's table of character-set names: the code page of a name given by script (ASCII case ignored),
// the name of a code page, and the system code page with its name. Made on first use, then read only, so
// every thread may ask.
#pragma once

#include <cstdint>

#include "player/core/util/hash_table.h"

namespace coreplayer {

class CharsetNames {
 public:
  CharsetNames();
  // -1 when the name is unknown.
  int32_t codePageOf(const char* name) const;
  // The first name of the code page met walking the table bucket by bucket in chain order; null for none.
  const char* nameOf(int32_t codePage) const;
  int32_t bucketCount() const { return table_.bucketCount(); }
  int32_t nameCount() const { return table_.entryCount(); }

 private:
  StringHashTable table_;
};

const CharsetNames& charsetNames();
int32_t codePageOfCharsetName(const char* name);
const char* charsetNameOfCodePage(int32_t codePage);
// The Windows code page of a platform text encoding (code_page.h); 0 when there is none.
int32_t codePageOfSystemEncoding(int32_t encoding);
// The system string encoding's code page; 10000 (Mac Roman) when it has none or the table has no name for it.
int32_t systemCodePage();

}  // namespace coreplayer
