// Fuzzes the script-value reader of network objects and shared-object bodies: the first byte picks the
// encoding (AMF0, or AMF3 behind the switch marker) and the content version (9 or 10: vectors and
// dictionaries are refused below 10); the rest is read as names and values, one decoder for the whole
// input, until it ends. Every read ends in a value or a script error, never a crash, a hang or unbounded
// memory.
#include <cstddef>
#include <cstdint>

#include "fuzz/shared_object_world.h"
#include "net/rtmp/script_value_codec.h"

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarro::fuzzing::SharedObjectFuzzWorld& w = *new tarro::fuzzing::SharedObjectFuzzWorld;
  if (size < 1 || size > 1 << 16) return 0;
  const uint32_t encoding = (data[0] & 1) ? 3 : 0;
  korvex::ExceptionFrame frame(w.core.get(), korvex::ExceptionFrame::kHandle);
  try {
    coreplayer::ScriptValueReader reader(w.top, data + 1, int32_t(size - 1), 0);
    reader.contentVersion = (data[0] & 2) ? 9 : 10;
    coreplayer::ScriptValueDecoder decoder(reader, encoding);
    // Names and values in turn, as a body holds them; every read consumes at least one byte or overruns.
    while (!reader.stream.overrun && reader.stream.position < reader.stream.size) {
      const int32_t before = reader.stream.position;
      decoder.readName();
      if (!decoder.isAmf3() && decoder.takeObjectEnd()) continue;
      w.keep[2] = reinterpret_cast<void*>(decoder.readValue());
      if (reader.stream.position <= before) break;
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
  w.keep[2] = nullptr;
  w.core->clearInterrupt();
  w.gc->collect(false);
  return 0;
}
