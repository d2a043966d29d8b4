// Fuzzes the AMF0 reader of the first engine's values: each input is read as one value after another until
// the bytes end, and again as the property records of a shared object's data (the legacy file body), through
// the real bridge over a minimal host (names interned in a rooted table). Reading must stop at the end of the
// bytes or at damage, never crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/legacy_world.h"
#include "net/rtmp/legacy_amf0_serializer.h"

using namespace coreplayer;

extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::LegacyFuzzWorld& w = *new fuzzing::LegacyFuzzWorld;
  if (size > 1 << 16) return 0;
  {
    LegacyAmf0Serializer reader(*w.bridge, data, int32_t(size), false);
    while (!reader.stream.overrun && reader.stream.position < reader.stream.size) {
      ScriptAtom value = kUndefinedValue;
      int32_t before = reader.stream.position;
      reader.readValue(&value, false);
      if (reader.stream.position == before) break;
    }
  }
  {
    LegacyAmf0Serializer records(*w.bridge, data, int32_t(size), false);
    ScriptObject* target = w.bridge->createScriptObject();
    records.readPropertyRecords(target, int32_t(size), [](const std::string&, uint8_t) {});
  }
  w.endRun();
  return 0;
}
