// Frames as PNG files: every K-th frame (numbers K, 2K, ...; every frame when K is 1) is written as
// "frame-NNNNNN.png" (the 1-based frame number, six digits or more) in one directory, created when missing.
#pragma once

#include <string>

#include "platform/host/gfx/frame_sink.h"

namespace host::gfx {

class PngFrameSink : public FrameSink {
 public:
  PngFrameSink(std::string directory, uint64_t every = 1);

  // The file name of frame `number` (no directory).
  static std::string fileName(uint64_t number);
  std::string pathOf(uint64_t number) const;
  const std::string& directory() const { return directory_; }
  uint64_t filesWritten() const { return written_; }

 protected:
  bool deliver(const Frame& frame, uint64_t number) override;

 private:
  std::string directory_;
  uint64_t every_;
  uint64_t written_ = 0;
  bool directoryMade_ = false;
};

}  // namespace host::gfx
