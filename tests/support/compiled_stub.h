// The stub block a movie carries in place of a compiled script block: it names the compiled-code record
// by the record's digest.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vm/exec/abc_decoder.h"
#include "vm/exec/compiled_library_record.h"

namespace tarro::support {

inline std::vector<uint8_t> stubOf(const korvex::CompiledLibraryRecord& record) {
  std::vector<uint8_t> stub(korvex::kStubLength, 0);
  std::memcpy(stub.data() + 4, record.digest, 20);
  return stub;
}

}  // namespace tarro::support
