// Class 1067, the legacy TextSnapshot: a snapshot of one clip's static text built by the display list for
// the clip of the constructor's argument, and its operations with the script's half-open ranges turned into
// the snapshot's inclusive ones. The snapshot lives in a collected holder with the host it reaches the
// player through (the player's strings, the nodes' legacy instance names, the text fields that were static
// text, the static-text glyph walk, run records as plain objects), finalised with the object.
#include <memory>
#include <string>
#include <vector>

#include "legacy/natives/native_call.h"
#include "legacy/natives/text_records.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/node/sobject.h"
#include "player/movie/text/text_snapshot.h"
#include "player/movie/timeline/script_thread.h"
#include "text/classic/player_text_fields.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

// Named: the unity build joins the class files, and their constants would meet.
namespace text_snapshot_natives {

constexpr uint32_t kLegacyTextSnapshotClass = 1067;

enum SnapshotMethod : uint64_t {
  kSnapshotConstructor = 0,
  kCharCount = 1,
  kSetSelected = 2,
  kGetSelected = 3,
  kGetText = 4,
  kGetSelectedText = 5,
  kHitTestTextNearPos = 6,
  kFindText = 7,
  kSetSelectColor = 8,
  kGetTextRunInfo = 9,
};

// The run records of one getTextRunInfo call: the legacy array they go into. The snapshot hands the list
// on as its opaque TextRunArray pointer, which only this file's host reads.
struct RunList {
  LegacyBridge* bridge;
  CorePlayer* player;
  ScriptObject* array;
};

class LegacySnapshotHost final : public textclassic::FieldSnapshotHost {
 public:
  LegacySnapshotHost(CorePlayer* player, LegacyBridge* bridge) : player_(player), bridge_(bridge) {}

  bool isShuttingDown() const override { return player_->isClosing(); }
  String16Owner& strings() override { return *player_; }
  char* copyInstanceName(SObject* node) override {
    StringRep16* name = atomString(bridge_->host().instanceName(node));
    return name ? duplicateStringText(name) : nullptr;
  }
  bool hasInstanceName(SObject* node, const char* name) override {
    char* own = copyInstanceName(node);
    const bool same = own && name && std::string(own) == name;
    if (own) QZgc::systemFree(own);
    return same;
  }

 protected:
  bool appendRunRecord(TextRunArray* out, const GlyphRunInfo& run) override {
    auto* list = reinterpret_cast<RunList*>(out);
    ScriptObject* record = list->bridge->createScriptObject();
    if (!record) return false;
    struct Writer final : GlyphRunRecordWriter {
      CorePlayer* player;
      LegacyBridge* bridge;
      ScriptObject* record;
      void put(const char* name, ScriptAtom value) { record->setSlot(player->internName(name), value, 0); }
      void text(const char* name, const std::string& value) override {
        put(name, newTextValue(player, value.c_str()));
      }
      void number(const char* name, double value) override { put(name, bridge->numberToAtom(value)); }
      void flag(const char* name, bool value) override { put(name, boolAtom(value)); }
    } writer;
    writer.player = player_;
    writer.bridge = list->bridge;
    writer.record = record;
    writeGlyphRunRecord(run, writer);
    list->bridge->setElement(list->array, list->bridge->arrayLength(list->array), objectAtom(record));
    return true;
  }

 private:
  CorePlayer* player_;
  LegacyBridge* bridge_;
};

// The native record of a snapshot object: the display list's snapshot and the host it is used with.
class SnapshotRecord : public QZgc::GCObject {
 public:
  static SnapshotRecord* make(QZgc::GC* gc) {
    constexpr uint32_t flags = QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced | QZgc::kCanFail;
    void* memory = gc->alloc(sizeof(SnapshotRecord), flags);
    return memory ? new (memory) SnapshotRecord : nullptr;
  }
  ~SnapshotRecord() override { data = nullptr; }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    data.trace(gc);
    return false;
  }
  QZgc::GCMember<TextSnapshotData> data;
  std::unique_ptr<LegacySnapshotHost> host;
};

SnapshotRecord* snapshotOf(ScriptObject* o) {
  if (!o || o->kind != kObjectTextSnapshot) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || !aux->nativeDataTraced()) return nullptr;
  auto* record = dynamic_cast<SnapshotRecord*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()));
  return record && record->data ? record : nullptr;
}

void construct(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  if (!call.constructing || call.argc != 1 || !isPlainObject(self) || atomKind(call.args[0]) != kKindClip)
    return;
  SObject* callingNode = call.target ? call.target->getDisplayObject() : nullptr;
  ScriptThread* calling = callingNode ? callingNode->timeline() : nullptr;
  if (!calling || !calling->legacyObject) return;
  ScriptObject* clip = bridge.toScriptObject(call.args[0]);
  SObject* node = clip ? clip->getDisplayObject() : nullptr;
  if (!node) return;
  SObject* root = node;
  while (root->parent()) root = root->parent();
  SnapshotRecord* record = SnapshotRecord::make(call.player->collector());
  if (!record) return;
  record->host = std::make_unique<LegacySnapshotHost>(call.player, &bridge);
  TextSnapshotData* data = TextSnapshotData::create(*record->host, node, false, root);
  if (!data) return;
  record->data = data;
  self->kind = kObjectTextSnapshot;
  self->setNativePointer(record);
}

// The exact argument count each method takes: low and high.
bool takesArguments(uint64_t index, int32_t argc) {
  static constexpr int32_t kCounts[][2] = {{1, 1}, {0, 0}, {3, 3}, {2, 2}, {2, 3},
                                           {0, 1}, {2, 3}, {3, 3}, {1, 1}, {2, 2}};
  return index < std::size(kCounts) && argc >= kCounts[index][0] && argc <= kCounts[index][1];
}

void prepareArguments(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptAtom* args = callArguments(call);
  int32_t numbers = 0;
  switch (call.index) {
    case kSetSelected:
    case kGetSelected:
    case kGetText:
    case kGetTextRunInfo:
      numbers = 2;
      break;
    case kHitTestTextNearPos:
      numbers = 3;
      break;
    case kFindText:
    case kSetSelectColor:
      numbers = 1;
      break;
    default:
      break;
  }
  for (int32_t i = 0; i < numbers && i < call.argc; i++)
    if (atomKind(args[i]) == kKindObject) args[i] = bridge.numberToAtom(bridge.toNumber(args[i], false));
  if (call.index == kFindText && call.argc > 1 && atomKind(args[1]) == kKindObject)
    bridge.objectToNameAtom(&args[1]);
}

}  // namespace text_snapshot_natives

void legacyTextSnapshotNative(NativeCallInfo& call) {
  using namespace text_snapshot_natives;
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || !takesArguments(call.index, call.argc)) return;
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (!self) return;
  if (call.index == kSnapshotConstructor) return construct(*bridge, call, self);
  SnapshotRecord* record = snapshotOf(self);
  if (!record) return;
  prepareArguments(*bridge, call);
  TextSnapshotData& data = *record->data;
  LegacySnapshotHost& host = *record->host;
  auto integer = [&](int32_t i) { return bridge->atomToInt(call.args[i]); };
  auto flag = [&](int32_t i) { return call.argc > i && bridge->atomToBoolean(call.args[i]); };
  auto number = [&](int32_t i) { return call.argc > i ? bridge->toNumber(call.args[i], false) : 0.0; };
  auto text = [&](const VexilString16& s) {
    return stringAtom(s.rep() ? s.rep() : call.player->emptyString16());
  };
  switch (call.index) {
    case kCharCount:
      call.result = bridge->numberToAtom(data.getCount(host));
      break;
    case kSetSelected:
      data.setSelected(host, integer(0), integer(1) - 1, flag(2));
      break;
    case kGetSelected:
      call.result = boolAtom(data.getSelected(host, integer(0), integer(1) - 1));
      break;
    case kGetText:
      call.result = text(data.getText(host, integer(0), integer(1) - 1, flag(2)));
      break;
    case kGetSelectedText:
      call.result = text(data.getSelectedText(host, flag(0)));
      break;
    case kHitTestTextNearPos:
      call.result = bridge->numberToAtom(data.hitTestTextNearPos(host, number(0), number(1), number(2)));
      break;
    case kFindText: {
      const VexilString16 pattern = bridge->coerceToString16(call.args[1]);
      call.result = bridge->numberToAtom(data.findText(host, integer(0), pattern, flag(2)));
      break;
    }
    case kSetSelectColor: {
      // The colour as the bytes blue, green, red and alpha 0xFF.
      const uint32_t rgb = uint32_t(integer(0)) & 0xFFFFFF;
      data.setSelectColor(host, 0xFF000000u | rgb);
      break;
    }
    case kGetTextRunInfo: {
      ScriptObject* array = bridge->newArray(0);
      if (!array) break;
      RunList list{bridge, call.player, array};
      const bool found =
          data.getTextRunInfo(host, integer(0), integer(1), reinterpret_cast<TextRunArray*>(&list));
      call.result = found ? objectAtom(array) : kNullValue;
      break;
    }
    default:
      break;
  }
}

namespace {
const bool snapshotRegistered =
    registerLegacyNativeClass(text_snapshot_natives::kLegacyTextSnapshotClass, &legacyTextSnapshotNative);
}  // namespace

}  // namespace coreplayer
