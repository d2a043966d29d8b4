// Fuzzes the shared-object file parse: each input is a whole file, parsed into the newer world's record of
// an object named "levelData" (so both AMF0 and AMF3 bodies are reached) and searched for its tag 3. The
// parse must refuse the image, apply a prefix of its properties, or stop at a script error of the codecs,
// never crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/shared_object_world.h"
#include "storage/sharedobject/shared_object_file.h"

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::fuzzing::SharedObjectFuzzWorld& w = *new tarro::fuzzing::SharedObjectFuzzWorld;
  if (size > 1 << 16) return 0;
  korvex::ExceptionFrame frame(w.core.get(), korvex::ExceptionFrame::kHandle);
  try {
    w.reset(0);
    coreplayer::storage::SharedObjectCoreAS3 record(w.list, *w.owner);
    record.name = "levelData";
    // Local first, then remote, so the state bytes reach the pending table too.
    for (uint16_t flags : {uint16_t(5), uint16_t(2)}) {
      record.flags = flags;
      coreplayer::storage::parseSharedObjectImage(record, data, int32_t(size));
    }
    std::string key;
    coreplayer::storage::readSharedObjectStorageKey(data, int32_t(size), &key);
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
  w.core->clearInterrupt();
  w.gc->collect(false);
  return 0;
}
