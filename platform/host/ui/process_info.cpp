// The launch arguments as the program set them, and the process environment.
#include "platform/host/ui/process_info.h"

#include <unistd.h>  // environ

#include <mutex>

namespace host::ui {
namespace {

std::mutex gProcessInfoMutex;
std::vector<std::string> gArguments;

}  // namespace

std::vector<std::string> ProcessInfo::arguments() {
  std::lock_guard<std::mutex> guard(gProcessInfoMutex);
  return gArguments;
}

void ProcessInfo::setArguments(std::vector<std::string> arguments) {
  std::lock_guard<std::mutex> guard(gProcessInfoMutex);
  gArguments = std::move(arguments);
}

std::map<std::string, std::string> ProcessInfo::environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

}  // namespace host::ui
