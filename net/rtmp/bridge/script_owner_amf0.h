// ScriptOwnerAmf0Serializer: the AMF0 serialiser of a network object whose legacy object is the twin of a
// script object (its owner, whose object encoding applies). A legacy value that wraps a script object goes
// out as the script world sees it: in AMF0 for an owner of encoding 0, behind marker 17 in AMF3 for an
// owner of encoding 3 or more. Marker 17 reads one AMF3 value back, and XML documents (15) and typed
// objects (16) are read by the script world's AMF0 decoder; either is handed out as the legacy engine sees
// script values (primitives as themselves, objects wrapped). A script error inside the codecs (damaged
// bytes) is caught: the value reads as undefined and the reader stops (its overrun flag).
#pragma once

#include <cstdint>

#include "net/rtmp/legacy_amf0_serializer.h"

namespace coreplayer {

class PlayerAvmCore;

class ScriptOwnerAmf0Serializer : public LegacyAmf0Serializer {
 public:
  // A writer.
  ScriptOwnerAmf0Serializer(LegacyBridge& bridge, PlayerAvmCore* core, uint32_t ownerEncoding,
                            bool strictArrays);
  // A reader over bytes that outlive it.
  ScriptOwnerAmf0Serializer(LegacyBridge& bridge, PlayerAvmCore* core, uint32_t ownerEncoding,
                            const uint8_t* bytes, int32_t length, bool strictArrays);

 protected:
  bool writeScriptValue(ScriptAtom value) override;
  void script3Value(ScriptAtom* value) override;
  bool readScriptDocument(uint8_t marker, ScriptAtom* value) override;

 private:
  // One value read by the script world's decoder from the byte at `from`.
  void readScriptValue(uint32_t encoding, int32_t from, ScriptAtom* value);

  LegacyBridge& legacy_;
  PlayerAvmCore* core_;
  uint32_t encoding_;
};

}  // namespace coreplayer
