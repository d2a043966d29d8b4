// The application's entry point. Until the application shell is built it only reports what it is.
#include <cstdio>
#include <cstring>

#include "tarro_version.h"

namespace {

void printBanner() {
  std::printf("tarro runtime %s (%s)\n", TARRO_VERSION, TARRO_BUILD_TYPE);
}

void printUsage() {
  std::printf("usage: tarro [--version]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    printBanner();
    return 0;
  }
  printBanner();
  printUsage();
  return argc == 1 ? 0 : 2;
}
