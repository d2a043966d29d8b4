// A contact sheet of a run: a dozen of its frames spread evenly over it, each shrunk to a third, four to a
// row, written at the end as one PNG file through the player's own PNG encoder. The frames it keeps are the
// last of each twelfth of the run's frame limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/gfx/frame_sink.h"

namespace ios {

class ContactSheetSink final : public host::gfx::FrameSink {
 public:
  static constexpr int kTiles = 12;
  static constexpr int kColumns = 4;
  static constexpr int kShrink = 3;

  // The frames to keep are chosen from `lastFrame`, the run's frame limit (at least 1).
  ContactSheetSink(std::string path, uint64_t lastFrame);

  // The frame numbers the sheet shows, in order.
  const std::vector<uint64_t>& chosen() const { return chosen_; }
  // Writes the sheet of the tiles kept so far (blank tiles for frames the run never reached); false when no
  // frame was kept or the file cannot be written.
  bool write() const;

 protected:
  bool deliver(const host::gfx::Frame& frame, uint64_t number) override;

 private:
  std::string path_;
  std::vector<uint64_t> chosen_;
  int32_t tileWidth_ = 0;
  int32_t tileHeight_ = 0;
  std::vector<std::vector<uint32_t>>
      tiles_;  // 0xAARRGGBB words, one vector per chosen frame (empty: not yet)
};

}  // namespace ios
