// The core object serialiser: AmfWriter turns one script value (with everything it refers to) into the AMF3
// object encoding and AmfReader reads one back, each over a forwarding stream onto any data stream (byte
// arrays, sockets, shared objects, worker messages). Both keep reference tables for strings, objects and
// class descriptions (AmfTraitsInfo) for the one top-level value. Input is untrusted: every size read from
// it is checked against the bytes available before anything is allocated, references are checked against
// the tables, and nesting is bounded by the core's stack limit (the stack-overflow error).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vm/core/atom.h"
#include "vm/core/guarded_list.h"
#include "vm/core/inline_hashtable.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"
#include "vm/lib/amf_positions.h"
#include "vm/lib/data_stream.h"
#include "vm/lib/pending_atoms.h"

namespace korvex {

class AvmCore;
class ByteArray;
class ClassClosure;
class HeapHashtable;
class ObjectEncodingClass;
class ScriptObject;
class String;
class Toplevel;
class Traits;

enum AmfMarker : uint8_t {
  kAmfUndefined = 0x00,
  kAmfNull = 0x01,
  kAmfFalse = 0x02,
  kAmfTrue = 0x03,
  kAmfInteger = 0x04,
  kAmfDouble = 0x05,
  kAmfString = 0x06,
  kAmfXmlDocument = 0x07,
  kAmfDate = 0x08,
  kAmfArray = 0x09,
  kAmfObject = 0x0A,
  kAmfXml = 0x0B,
  kAmfByteArray = 0x0C,
  kAmfIntVector = 0x0D,
  kAmfUintVector = 0x0E,
  kAmfDoubleVector = 0x0F,
  kAmfObjectVector = 0x10,
  kAmfDictionary = 0x11,
  kAmfLastMarker = 0x13,
};

// The largest value a U29 holds.
inline constexpr uint32_t kAmfU29Max = 0x1FFFFFFF;

// What the encoding knows of one class: its alias, whether it is dynamic or externalizable, its sealed
// member names in writing order, and (reading) the class to instantiate.
class AmfTraitsInfo : public QZgc::GCObject {
 public:
  static AmfTraitsInfo* create(QZgc::GC* gc, uint32_t memberCapacity);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::GCMember<Traits> traits;  // writer only
  QZgc::RCMember<String> alias;
  uint8_t isDynamic = 0;
  uint8_t externalizable = 0;
  QZgc::RCMember<ClassClosure> classObject;  // reader only
  RCList<String> memberNames;

 private:
  AmfTraitsInfo(QZgc::GC* gc, uint32_t memberCapacity) : memberNames(gc, memberCapacity) {}
};

class AmfWriter : public DataOutput {
 public:
  // A writer onto target: object encoding 3, big-endian, whatever the target's own settings.
  AmfWriter(Toplevel* toplevel, DataOutput* target);
  ~AmfWriter() override;
  AmfWriter(const AmfWriter&) = delete;
  AmfWriter& operator=(const AmfWriter&) = delete;

  // While a value is being written the bytes gather in the writer and reach the target in runs: when the
  // value is done (also when an exception leaves it), before anything that may run script code (which could
  // look at the target), and when the run is full. Outside a value they go straight to the target.
  void write(const void* buffer, uint32_t count) final {
    if (inRun_ && count <= kRunBytes - runLength_) {
      if (count == 0) return;
      std::memcpy(run_ + runLength_, buffer, count);
      runLength_ += count;
      return;
    }
    writeOutsideRun(buffer, count);
  }
  StreamToplevel* toplevel() const override { return target_->toplevel(); }
  Toplevel* scriptToplevel() const { return toplevel_; }

  // A name (null is TypeError 2007 naming "name") and a value, for dynamic property writers.
  virtual void writeDynamicProperty(String* name, Atom value);
  // A derived stream may write the value itself (answering true), through this writer; the core's streams
  // write nothing. A hook runs no script (the walks in progress count on that, see Callout).
  virtual bool writeHook(Atom) { return false; }

  void writeAtom(Atom value) { writeValueInRun(value, false); }
  void writeString(String* s);
  // A marker alone, straight into the run when there is room.
  [[gnu::always_inline]] void writeMarker(uint8_t marker) {
    if (inRun_ && runLength_ < kRunBytes) {
      run_[runLength_++] = marker;
      return;
    }
    writeOutsideRun(&marker, 1);
  }
  // RangeError 2006 above kAmfU29Max. Inside a run with room they encode straight into it.
  [[gnu::always_inline]] void writeU29(uint32_t value) {
    if (inRun_ && kRunBytes - runLength_ >= 4) {
      runLength_ += encodeU29(value, run_ + runLength_);
      return;
    }
    uint8_t b[4];
    write(b, encodeU29(value, b));
  }
  // The variable-length form of value into out (room for 4 bytes): its length.
  [[gnu::always_inline]] uint32_t encodeU29(uint32_t value, uint8_t* out) const {
    if (value < 0x80) {
      out[0] = uint8_t(value);
      return 1;
    }
    if (value < 0x4000) {
      out[0] = uint8_t(value >> 7 | 0x80);
      out[1] = uint8_t(value & 0x7F);
      return 2;
    }
    return encodeLongU29(value, out);
  }
  // A marker and its integer or double payload.
  void writeMarkedU29(uint8_t marker, uint32_t value) {
    if (inRun_ && kRunBytes - runLength_ >= 5) {
      uint8_t* b = run_ + runLength_;
      b[0] = marker;
      runLength_ += 1 + encodeU29(value, b + 1);
      return;
    }
    uint8_t b[5] = {marker};
    write(b, 1 + encodeU29(value, b + 1));
  }
  void writeMarkedDouble(uint8_t marker, double value) {
    uint64_t v;
    std::memcpy(&v, &value, 8);
    v = order64(v);
    if (inRun_ && kRunBytes - runLength_ >= 9) {
      uint8_t* b = run_ + runLength_;
      b[0] = marker;
      std::memcpy(b + 1, &v, 8);
      runLength_ += 9;
      return;
    }
    uint8_t b[9] = {marker};
    std::memcpy(b + 1, &v, 8);
    write(b, 9);
  }

  DataOutput* target() const { return target_; }

  // When the target is a byte array of this isolate: long arrays and vectors size it once, ahead of their
  // elements, to the capacity their writes would grow it to (see RunEstimate).
  void growTargetAhead();
  // Objects read from a container that holds a count of them (an Array's elements, a plain Object's
  // members) go into the reference table without a count of their own while no script can change the
  // container: each gets one before anything that may run script and before a write called by script
  // returns. Only for a writer that ends when its one value is written (nothing reads the table after).
  void holdByContainers() { holdByContainers_ = true; }

 protected:
  // The class description of traits, made on first use (ArgumentError 2004 for an externalizable class
  // without alias); index is its position in the description table.
  AmfTraitsInfo* traitsInfoFor(Traits* traits, uint32_t* index, bool* known);
  // When ObjectEncoding has a dynamic property writer: calls its writeDynamicProperties (when that is a
  // function) with the object and an output onto this writer, and answers true.
  bool callDynamicPropertyWriter(ScriptObject* object);

 private:
  // Writes the reference and answers true when value was written before; otherwise enters it, held (see
  // holdByContainers) when the object was just read from a container that holds a count of it.
  bool writeReference(ScriptObject* object, bool held = false);
  bool writeReferenceHere(ScriptObject* object, bool held);
  // Gives each object entered held a count of its own.
  void countHeldObjects();
  void writeObject(ScriptObject* object, bool held);
  void writeArray(ScriptObject* array, bool held);
  void writeDictionary(ScriptObject* dictionary);
  void writeVector(ScriptObject* vector, uint8_t marker);
  void writeDate(ScriptObject* date);
  void writeXml(ScriptObject* xml);
  void writeByteArray(ScriptObject* bytes);
  void writeDynamicMembers(ScriptObject* object);
  void writeDynamicMember(Atom name, Atom value, bool held);
  void writeHeader(uint64_t count);
  // A string that is interned and not empty: its reference when written before, else its bytes.
  [[gnu::always_inline]] void writeInternedString(String* key) {
    RecentString& recent = recentStrings_[(reinterpret_cast<uintptr_t>(key) >> 4) % kRecentStrings];
    if (recent.string == key) [[likely]]
      return writeU29(recent.position << 1);
    writeStringNotRecent(key, recent);
  }
  // writeInternedString for a key not in its recent slot, which it then takes.
  struct RecentString;
  void writeStringNotRecent(String* key, RecentString& recent);
  // writeAtom for a value that may have been read from a container holding it (writeReference's held).
  void writeValueInRun(Atom value, bool held) {
    if (inRun_) return writeValue(value, held);
    writeValueStartingRun(value, held);
  }
  // Outside a run: the value's run, from its start to its end.
  void writeValueStartingRun(Atom value, bool held);
  void writeValue(Atom value, bool held);
  void writeValueHere(Atom value, bool held);
  // Inside a run with room for the longest form: an integer, a double or a string in its recent slot
  // straight into the run (true); anything else is left to writeValueHere's own tests (false).
  bool writePrimitiveHere(Atom value);
  void writeObjectValue(ScriptObject* object, bool held);
  void writeOutsideRun(const void* buffer, uint32_t count);
  uint32_t encodeLongU29(uint32_t value, uint8_t* out) const;
  void flushRun();
  // Starts loading what writing an element of an array some places ahead will read: far ahead the object
  // and its reference slot, near (that object now at hand) a plain Object's member table.
  void prefetchElement(Atom value, bool near);
  static constexpr uint32_t kPrefetchFar = 16;
  static constexpr uint32_t kPrefetchNear = 8;
  // How far ahead the pass that counts an array's dense part starts loading the elements it looks at.
  static constexpr uint32_t kCountAhead = 48;

  // Where the next byte will land in the byte-array target (growTargetAhead).
  uint64_t targetEnd() const;
  // A long run of count elements into a byte-array target: the bytes its second sixteenth took, as a rate
  // for the rest (less a sixteenth, for a first part heavier with first appearances), give the size the
  // target is grown to at once when that sixteenth ends, at most three doublings ahead of its capacity then
  // (what a rest lighter than its start can cost).
  class RunEstimate {
   public:
    RunEstimate(AmfWriter* writer, uint32_t count);
    // Before element i.
    void before(uint32_t i) {
      if (i == begin_ || i == end_) [[unlikely]]
        measure(i);
    }

   private:
    void measure(uint32_t i);
    static constexpr uint32_t kMinimumCount = 1024;
    AmfWriter* writer_;
    uint32_t count_;
    uint32_t begin_ = UINT32_MAX;
    uint32_t end_ = UINT32_MAX;
    uint64_t start_ = 0;
  };

  // Stops the run for code that may run script: what was gathered goes to the target first, and writes
  // go straight to it until the scope ends; the plain Objects' tables being walked get the enumeration
  // cache script may see, and the objects entered held their counts. Counted, so that a walk can tell
  // whether script may have run.
  class Callout {
   public:
    explicit Callout(AmfWriter* writer);
    ~Callout() {
      writer_->inRun_ = wasInRun_;
      writer_->calloutDepth_--;
    }
    Callout(const Callout&) = delete;
    Callout& operator=(const Callout&) = delete;

   private:
    AmfWriter* writer_;
    bool wasInRun_;
  };

  static constexpr uint32_t kRunBytes = 4096;

  Toplevel* toplevel_;
  AvmCore* core_;
  DataOutput* target_;
  ByteArray* growTarget_ = nullptr;
  GCList<AmfTraitsInfo> traitsInfos_;
  // The reference tables: the strings (interned) and objects in writing order, whose lists keep them alive
  // (the writer lives on the native stack, whose scan keeps the lists' storage), and their positions by
  // address. Traits stay alive through the objects written with them.
  RCList<String> strings_;
  AtomList objects_;
  // The objects entered held (see holdByContainers), each kept by its container, itself an object before it
  // in the table or the value being written; and how many objects the table has.
  std::vector<Atom> held_;
  uint32_t objectCount_ = 0;
  bool holdByContainers_ = false;
  AmfPositions stringPositions_{AmfPositions::kStrings};
  AmfPositions objectPositions_{AmfPositions::kObjects};
  AmfPositions traitsPositions_{AmfPositions::kTraits};
  // The positions of strings written lately, by address, in front of stringPositions_ (the strings are kept
  // by strings_), and the class description written last.
  struct RecentString {
    String* string;
    uint32_t position;
  };
  static constexpr uint32_t kRecentStrings = 256;
  RecentString recentStrings_[kRecentStrings] = {};
  Traits* lastTraits_ = nullptr;
  uint32_t lastTraitsIndex_ = 0;
  AmfTraitsInfo* lastTraitsInfo_ = nullptr;  // kept by traitsInfos_
  // The ObjectEncoding class, found on first use (callDynamicPropertyWriter).
  ObjectEncodingClass* encoding_ = nullptr;
  uint64_t callouts_ = 0;
  uint32_t calloutDepth_ = 0;
  // The plain Objects' tables being walked (writeDynamicMembers).
  InlineHashtable::LazyWalks walks_;
  bool inRun_ = false;
  uint32_t runLength_ = 0;
  uint8_t run_[kRunBytes];
};

class AmfReader : public DataInput {
 public:
  AmfReader(Toplevel* toplevel, DataInput* source);
  ~AmfReader() override;
  AmfReader(const AmfReader&) = delete;
  AmfReader& operator=(const AmfReader&) = delete;

  uint32_t available() const override {
    return window_ ? windowEnd_ - windowPosition_ : source_->available();
  }
  void read(void* buffer, uint32_t count) final;
  StreamToplevel* toplevel() const override { return source_->toplevel(); }
  Toplevel* scriptToplevel() const { return toplevel_; }

  // A derived stream may read the value of a marker itself (answering true).
  virtual bool readHook(uint8_t, Atom*) { return false; }

  Atom readAtom();
  String* readString();
  // Straight from the window when it holds the longest form.
  uint32_t readU29() {
    if (!window_ || windowEnd_ - windowPosition_ < 4) return readU29ByBytes();
    const uint8_t* b = windowBytes_ + windowPosition_;
    if (!(b[0] & 0x80)) {
      windowPosition_++;
      return b[0];
    }
    uint32_t v = b[0] & 0x7F;
    uint32_t n = 1;
    for (; n < 4 && (b[n - 1] & 0x80); n++) v = n < 3 ? v << 7 | (b[n] & 0x7F) : v << 8 | b[n];
    windowPosition_ += n;
    return v;
  }

  DataInput* source() const { return source_; }

  // When the source is a byte array of this isolate: reads take its bytes directly between the points where
  // script may run, its position kept in the reader meanwhile and stored back before each such point, when a
  // read cannot be served and when the reader goes. Only for readers that read through this class alone
  // (a derived reader may read its source itself).
  void readBytesDirectly();
  // The members of plain Objects wait while each object is read and go into its table at once at its end,
  // so that the table is made at its final size. Anything that may run script (which may look at the
  // objects through references) first stores every waiting member, and so does an error. Only for readers on
  // the native stack whose readHook reads nothing (the members' scalars are read without it).
  void gatherMembers() { gather_ = true; }

 protected:
  // EOFError 2030 unless count * unit bytes can still be read: sizes from the input are checked before
  // anything is allocated for them.
  void requireAvailable(uint64_t count, uint32_t unit);
  // setPublicProperty that reports a failure on the console and goes on.
  void setMember(ScriptObject* object, String* name, Atom value);
  // byteCount bytes of UTF-8 (checked against the input first; MemoryError 1000 when no buffer).
  String* readBytesAsString(uint32_t byteCount);

 private:
  // The entry at index of a reference list, RangeError 2006 beyond it.
  Atom objectAt(uint32_t index);
  // A string read as a property or class name: interned, and kept interned in the string list.
  inline String* readName();
  String* readNameInFull();
  // setMember for a plain Object and a name from readName: whether the name has a binding in the Object
  // type is looked up once per name (plainName).
  void setPlainMember(ScriptObject* object, String* name, Atom value);
  enum class PlainName { kUnbound, kBound, kFailed };
  // kFailed when the lookup failed (reported as a failing store is).
  inline PlainName plainName(ScriptObject* object, String* name);
  PlainName lookUpPlainName(ScriptObject* object, String* name);
  // readAtom for the value of a gathered member, the common scalars read in place.
  inline Atom readMemberValue();
  // The members of a plain Object (those its class description names, then any dynamic ones), gathered.
  void readGatheredMembers(ScriptObject* object, AmfTraitsInfo* info);
  // Stores the waiting members of the gathering objects from `frame` on.
  void storeWaiting(size_t frame);
  template <class Store>
  void storeMember(Store store);
  uint32_t readU29ByBytes();
  // Takes the empty name that ends a list of members when it is next in the window (true); else reads
  // nothing, and the name is read as any other.
  bool readEndOfMembers() {
    if (!window_ || windowPosition_ == windowEnd_ || windowBytes_[windowPosition_] != 1) return false;
    windowPosition_++;
    return true;
  }
  // readDouble, straight from the window when it holds the eight bytes.
  double readDoubleValue() {
    if (!window_ || windowEnd_ - windowPosition_ < 8) return readDouble();
    uint64_t v;
    std::memcpy(&v, windowBytes_ + windowPosition_, 8);
    windowPosition_ += 8;
    v = order64(v);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  uint8_t nextByte() {
    if (window_ && windowPosition_ < windowEnd_) return windowBytes_[windowPosition_++];
    uint8_t b;
    read(&b, 1);
    return b;
  }
  void openWindow();
  void closeWindow();
  // Code that may run script reads the source through its own position: the window is closed, and no
  // window opens until the scope ends (script may read through this reader too).
  class Callout {
   public:
    explicit Callout(AmfReader* reader) : reader_(reader), saved_(reader->direct_) {
      reader->storeWaiting(0);
      reader->closeWindow();
      reader->direct_ = nullptr;
    }
    ~Callout() { reader_->direct_ = saved_; }
    Callout(const Callout&) = delete;
    Callout& operator=(const Callout&) = delete;

   private:
    AmfReader* reader_;
    ByteArray* saved_;
  };
  Atom readObject();
  Atom readArray();
  Atom readDictionary();
  Atom readVector(uint8_t marker);
  Atom readDate();
  Atom readXml();
  Atom readByteArray();
  // Enters an object in the reference list (which grows with every object of a graph).
  void addObject(ScriptObject* object) { objects_.add(object); }

  Toplevel* toplevel_;
  DataInput* source_;
  RCList<String> strings_;
  RCList<ScriptObject> objects_;
  GCList<AmfTraitsInfo> traitsInfos_;
  // The byte array read directly (null when the source is read through its own calls), and the window: its
  // bytes, the position in them and the length, valid while window_.
  ByteArray* direct_ = nullptr;
  const uint8_t* windowBytes_ = nullptr;
  uint32_t windowPosition_ = 0;
  uint32_t windowEnd_ = 0;
  bool window_ = false;
  // The plain Objects gathering their members (kept by objects_), innermost last, with the position of their
  // first name and value in waiting_.
  struct Gathering {
    ScriptObject* object;
    uint32_t base;
  };
  static constexpr uint32_t kGatheredMembers = 32;  // later members of a longer object go in one by one
  // The words of the largest block a fresh table takes on the way to kGatheredMembers entries (from two
  // pairs, doubling at 80 percent: 64 pairs).
  static constexpr uint32_t kGatheredTableWords = 128;
  bool gather_ = false;
  PendingAtoms waiting_;
  // Where the members of the objects read lately went in their tables.
  HashtableLayouts layouts_;
  std::vector<Gathering> gathering_;
  // Names (kept by strings_) found without a binding in the Object type, two to a set chosen by the address:
  // two names of one record that fall into one set do not push each other out on every record.
  static constexpr uint32_t kUnboundSets = 32;
  String* unboundNames_[2 * kUnboundSets] = {};
  String** unboundSet(const String* name) {
    uintptr_t p = reinterpret_cast<uintptr_t>(name);
    return unboundNames_ + 2 * (((p >> 4) ^ (p >> 9)) % kUnboundSets);
  }
};

// The base toplevel's object encoding: one value in AMF3 (encodings of 3 and more).
Atom amfReadValue(Toplevel* toplevel, DataInput* in);
void amfWriteValue(Toplevel* toplevel, DataOutput* out, Atom value);

}  // namespace korvex
