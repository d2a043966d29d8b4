// LegacyAmf0Serializer: AMF0 of the first script engine's values over a BigEndianStream, in both
// directions (the stream's isWriter flag). Objects take reference numbers in order of first appearance;
// resetReferences starts a new table. This writes and reads plain objects, arrays (ECMA, or strict when the
// flag is set, every enumerable name is an index and the length is not far beyond the elements), strings of
// both lengths, numbers, Booleans, null and undefined; movie clips and native-bound objects go out as
// undefined, other object kinds as unsupported (13). A Date goes out with its time and the zone offset of the
// first engine's local-time rule, and reads back as what the global "Date" constructor makes, given the time
// when that is a Date. An object whose constructor is a registered class goes out as a typed object (16) with
// the class's name. Reading makes plain objects and arrays through the engine's bridge; a typed object of a
// registered class becomes an instance of it (its prototype, a hidden "constructor", the class run on it once
// its properties are set), of another name a plain object; a reference beyond the table leaves the value
// unchanged. An XML document goes out as its text (15) and reads back as an instance of the global "XML"
// holding the parsed document; neither side gives it a reference number. The switch to AMF3 (script3Value)
// belongs to the engine's globals, which do not exist yet: its marker leaves the value unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "legacy/object/script_atom.h"
#include "net/rtmp/big_endian_stream.h"

namespace coreplayer {

class LegacyBridge;
class ScriptObject;

class LegacyAmf0Serializer {
 public:
  // How far an array's length may exceed its elements and still go out as a strict array.
  static constexpr int64_t kStrictArraySlack = 1024;

  // A writer.
  LegacyAmf0Serializer(LegacyBridge& bridge, bool strictArrays);
  // A reader over bytes that outlive it.
  LegacyAmf0Serializer(LegacyBridge& bridge, const uint8_t* bytes, int32_t length, bool strictArrays);
  // Over a stream somebody else owns (a file image being built or parsed), in its direction.
  LegacyAmf0Serializer(LegacyBridge& bridge, BigEndianStream& external, bool strictArrays);
  virtual ~LegacyAmf0Serializer() = default;
  LegacyAmf0Serializer(const LegacyAmf0Serializer&) = delete;
  LegacyAmf0Serializer& operator=(const LegacyAmf0Serializer&) = delete;

  // One value without a name; the marker written. With reset, the references restart afterwards.
  uint8_t writeValue(ScriptAtom value, bool reset);
  // One value into *value (unchanged where nothing is read).
  void readValue(ScriptAtom* value, bool reset);
  void resetReferences();

  // The property records of a shared object's data object: for each own property, its name, its value and
  // one state byte. Hidden properties are skipped unless undefined (a removal not yet confirmed), and so
  // are native-bound values. The data object takes the next reference number. True when any was written.
  bool writePropertyRecords(ScriptObject* data, const std::function<uint8_t(const std::string&)>& stateOf);
  // Until the position reaches end or the object-end marker: each record stored on data, its state byte
  // handed to stateRead.
  void readPropertyRecords(ScriptObject* data, int32_t end,
                           const std::function<void(const std::string&, uint8_t)>& stateRead);
  // The update events of a remote shared object: each property changed (state bit 0) and not sent (bit 1)
  // becomes sent (state 2) and goes out as event 10 (remove: undefined or null, the name only) or 3
  // (change: name and value), each behind a u32 length of the bytes after it. True when any was written.
  bool writeDirtyProperties(ScriptObject* data, std::map<std::string, uint8_t>& states, bool reset);

 private:
  BigEndianStream own_;

 public:
  BigEndianStream& stream;
  bool strictArrays;

 protected:
  // An object that wraps a script-3 value (marker 17): this class writes and reads nothing there.
  virtual void script3Value(ScriptAtom* value) {}
  // Writes the value itself when it stands for a script value (a subclass for a script object's network
  // objects); false leaves it to this class.
  virtual bool writeScriptValue(ScriptAtom value) { return false; }
  // Reads an XML document (15) or typed object (16) itself, its marker already read, when the script world
  // decodes them (the same subclass); false leaves it to this class.
  virtual bool readScriptDocument(uint8_t marker, ScriptAtom* value) { return false; }

 private:
  uint8_t markerOf(ScriptAtom value);
  void writeBody(uint8_t marker, ScriptAtom value);
  void writeObject(uint8_t marker, ScriptObject* object);
  void writeString8(ScriptAtom value, int32_t kind);
  // The marker was read; the value follows.
  void readBody(uint8_t marker, ScriptAtom* value, int32_t depth);
  void readObject(uint8_t marker, ScriptAtom* value, int32_t depth);
  ScriptAtom stringValue(const std::string& text);
  // A Date made by the global "Date" constructor without arguments, with the time when it made one.
  ScriptAtom newDate(double time);
  // An object of the global "XML" class with the document parsed from the text and its properties.
  ScriptAtom newXmlDocument(const std::string& text);
  bool isStrictArray(ScriptObject* array);
  // The name under which the object's "constructor" (else "__constructor__") function is registered as a
  // class, empty when it is none.
  std::string registeredClassName(ScriptObject* object);
  static bool isNativeBound(ScriptAtom value);

  LegacyBridge& bridge_;
  // Writing: the serialisation index of each object written since the last reset.
  std::unordered_map<ScriptObject*, int32_t> indexes_;
  // Reading: the objects read, by reference number. They are also reachable from the value being read.
  std::vector<ScriptObject*> table_;
  int32_t nextReference_ = 0;
};

}  // namespace coreplayer
