// The process's launch arguments and environment. The program sets the arguments once at start
// (`[<bundle>/<executable>, args…]`); the environment is read from the process on every call.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace host::ui {

class ProcessInfo {
 public:
  static std::vector<std::string> arguments();
  static void setArguments(std::vector<std::string> arguments);
  static std::map<std::string, std::string> environment();
};

}  // namespace host::ui
