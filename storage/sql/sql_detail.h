// What a failed SQL step leaves for its error event: the engine result, the detail id, the detail text and
// its arguments. The engine's own messages get their ids elsewhere; the layers here fill in the ids they
// decide themselves (refused statements, parameter mismatches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer::storage {

struct SqlDetail {
  int result = 0;        // engine result code (0 when nothing failed)
  int32_t detailId = 0;  // 0 when the detail comes from the engine's message alone
  std::string message;   // UTF-8
  std::vector<std::string> arguments;

  void set(int engineResult, int32_t id, std::string text, std::vector<std::string> args = {}) {
    result = engineResult;
    detailId = id;
    message = std::move(text);
    arguments = std::move(args);
  }
};

}  // namespace coreplayer::storage
