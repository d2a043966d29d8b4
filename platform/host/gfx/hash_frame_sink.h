// Frames as hash lines: one line per frame appended to a file, the lowercase hex SHA-256 of the frame's
// pixels taken as tight RGBA rows top first (so the line does not depend on the row padding or byte order the
// frame came in). Equal pictures give equal lines; two runs of a deterministic program give identical files.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/gfx/frame_sink.h"

namespace host::gfx {

class HashFrameSink : public FrameSink {
 public:
  // Truncates the file when `append` is false. `isOpen` tells whether the file could be opened.
  explicit HashFrameSink(const std::string& path, bool append = false);
  ~HashFrameSink() override;
  HashFrameSink(const HashFrameSink&) = delete;
  HashFrameSink& operator=(const HashFrameSink&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // The hash line's text of one frame (without the newline).
  static std::string frameHash(const Frame& frame);

 protected:
  bool deliver(const Frame& frame, uint64_t number) override;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace host::gfx
