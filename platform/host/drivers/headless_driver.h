// The headless driver: runs the main run loop on the virtual clock (switched on for the driver's life unless
// it already is) and plays an input script against the frames the program shows: after frame K has been
// shown, the script's events of frame K are delivered on the next turn of the loop, so frame K + 1 is the
// first to see them. Consecutive touch lines of one frame and one phase arrive together. "terminate" ends the
// run, as do the frame limit and the signals.
#pragma once

#include "platform/host/drivers/driver.h"
#include "platform/host/drivers/input_script.h"

namespace host::drivers {

class HeadlessDriver : public Driver {
 public:
  // `virtualClock` false keeps whatever clock the process runs on.
  explicit HeadlessDriver(RunLoop& loop, bool virtualClock = true);
  ~HeadlessDriver() override;

  void setScript(InputScript script);

  void frameShown(uint64_t index) override;
  EndReason run() override;

 private:
  void deliverDue(uint64_t index);

  InputScript script_;
  size_t next_ = 0;  // first script event not yet delivered
  bool ownsClock_ = false;
};

}  // namespace host::drivers
