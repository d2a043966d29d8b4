// A bundle folder written for one test under the system's temporary directory, removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarro::testing {

class TempBundle {
 public:
  TempBundle() {
    static std::atomic<int> serial{0};
    base_ = std::filesystem::temp_directory_path() /
            ("tarro_app_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(base_ / "Sample.app");
  }
  ~TempBundle() {
    std::error_code e;
    std::filesystem::remove_all(base_, e);
  }
  TempBundle(const TempBundle&) = delete;
  TempBundle& operator=(const TempBundle&) = delete;

  // The folder holding the bundle (and anything a test puts beside it).
  std::string base() const { return base_.string(); }
  std::string bundle() const { return (base_ / "Sample.app").string(); }
  // Writes a file under the bundle (parent folders made); returns its path.
  std::string write(const std::string& relative, const std::string& bytes) const {
    return writeAt(bundle() + "/" + relative, bytes);
  }
  std::string write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    return write(relative, std::string(bytes.begin(), bytes.end()));
  }
  static std::string writeAt(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path base_;
};

}  // namespace tarro::testing
