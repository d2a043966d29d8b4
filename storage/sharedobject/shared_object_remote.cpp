#include "storage/sharedobject/shared_object_remote.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "net/rtmp/big_endian_stream.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/rtmp/script_value_codec.h"
#include "net/rtmp/shared_object_connection.h"
#include "player/core/util/c_string.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_list.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer::storage {

namespace {

// The value marker of an AMF3 value inside an event of an AMF3 message.
constexpr uint8_t kAmf3ValueMarker = 0x11;
// A send event carries at most this many values.
constexpr int32_t kMaxSendValues = 64;
constexpr uint16_t kPersistenceBits = kSharedPersistentHere | kSharedPersistentServer | kSharedSecure;

SharedObjectCoreAS3* scriptRecord(SharedObjectCore& record) {
  return dynamic_cast<SharedObjectCoreAS3*>(&record);
}

bool amf3Messages(const SharedObjectCore& record) {
  return record.connection && record.connection->objectEncoding() >= 3;
}

korvex::String* scriptString(korvex::Toplevel* tl, const std::string& text) {
  return tl->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

void writeHeader(BigEndianStream& s, const SharedObjectCore& record, bool amf3, const std::string& name) {
  if (amf3) s.writeU8(0);
  s.writeString(name, kStringShort);
  s.writeU32(record.version);
  s.writeU32(record.flags & kPersistenceBits);
  s.writeU32(record.headerWord);
}

// An event's type and a length placeholder; endEvent fills the length in.
int32_t beginEvent(BigEndianStream& s, uint8_t type) {
  s.writeU8(type);
  const int32_t at = s.position;
  s.writeU32(0);
  return at;
}

void endEvent(BigEndianStream& s, int32_t at) {
  s.patchU32(at, uint32_t(s.position - at - 4));
}

// A message of the record's header and one event of the type without payload.
void sendBareEvent(SharedObjectCore& record, uint8_t type, const std::string& name) {
  const bool amf3 = amf3Messages(record);
  BigEndianStream s;
  s.initWriter();
  writeHeader(s, record, amf3, name);
  endEvent(s, beginEvent(s, type));
  record.connection->sendMessage(amf3 ? kSharedObjectMessageAmf3 : kSharedObjectMessageAmf0, s.data,
                                 s.position, uint32_t(record.list().clock()));
}

// A plain script object with the entry's properties, in the order given.
korvex::ScriptObject* changeEntry(korvex::Toplevel* tl,
                                  std::initializer_list<std::pair<const char*, korvex::Atom>> fields) {
  korvex::ClassClosure* cls = tl->objectClass();
  korvex::Atom argv[1] = {cls->toAtom()};
  auto* entry = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
  for (const auto& [key, value] : fields)
    tl->setPublicProperty(entry, tl->core()->internStringLatin1(key), value);
  return entry;
}

// The events of one message applied to a newer-world record, then its change list dispatched.
class EventApplier {
 public:
  EventApplier(SharedObjectCoreAS3& record, bool amf3Message)
      : record_(record),
        owner_(record.owner()),
        tl_(owner_.toplevel()),
        core_(tl_->core()),
        amf3Message_(amf3Message),
        changes_(korvex::ArrayClass::of(tl_)->newArray()) {}

  void run(const uint8_t* body, int32_t length, int32_t at) {
    bool damaged = false;
    while (at < length) {
      if (length - at < 5) {
        damaged = true;
        break;
      }
      const uint8_t type = body[at];
      const uint32_t size = uint32_t(body[at + 1]) << 24 | uint32_t(body[at + 2]) << 16 |
                            uint32_t(body[at + 3]) << 8 | uint32_t(body[at + 4]);
      at += 5;
      if (size > uint32_t(length - at)) {
        damaged = true;
        break;
      }
      const uint8_t* payload = body + at;
      at += int32_t(size);
      if (record_.connecting && type != kEventUseSuccess) continue;
      apply(type, payload, int32_t(size));
    }
    // A damaged length ends the message: what was applied stays, and no change list goes out for it.
    if (!damaged && (changes_->getLength() > 0 || force_)) {
      record_.inCallback = true;
      owner_.dispatchSync(changes_->toAtom());
      record_.inCallback = false;
      if (record_.isPersistentHere()) record_.dirty = true;
    }
    if (clearAck_) record_.awaitingAck = false;
  }

 private:
  void apply(uint8_t type, const uint8_t* payload, int32_t size) {
    BigEndianStream in;
    in.initReader(payload, size);
    korvex::ScriptObject* data = owner_.data();
    switch (type) {
      case kEventChange: {
        korvex::String* name = scriptString(tl_, in.readString(kStringShort));
        if (in.overrun) return;
        korvex::Atom value = korvex::kUndefinedAtom;
        // A value that cannot be decoded skips the event; the following ones still apply.
        if (!decodeValue(payload + in.position, size - in.position, &value)) return;
        const bool existed = data->hasAtomProperty(name->toAtom());
        const uint8_t state = owner_.pendingState(name);
        korvex::String* code = core_->internStringLatin1(state ? "reject" : "change");
        korvex::ScriptObject* entry =
            existed ? changeEntry(tl_, {{"name", name->toAtom()},
                                        {"code", code->toAtom()},
                                        {"oldValue", tl_->getPublicProperty(data, name)}})
                    : changeEntry(tl_, {{"name", name->toAtom()}, {"code", code->toAtom()}});
        changes_->push(entry->toAtom());
        if (state & 2) clearAck_ = true;
        owner_.setPendingState(name, 0);
        tl_->setPublicProperty(data, name, value);
        record_.dirty = true;
        return;
      }
      case kEventSuccess: {
        if (size == 0) force_ = true;
        while (!in.overrun && in.position < size) {
          korvex::String* name = scriptString(tl_, in.readString(kStringShort));
          if (in.overrun || !data->hasAtomProperty(name->toAtom())) continue;
          const uint8_t state = owner_.pendingState(name);
          if (state == 3) {
            owner_.setPendingState(name, 1);
            record_.needsSync = true;
          } else if (state == 2) {
            changes_->push(changeEntry(tl_, {{"name", name->toAtom()},
                                             {"code", core_->internStringLatin1("success")->toAtom()}})
                               ->toAtom());
            if (korvex::isNullOrUndefined(tl_->getPublicProperty(data, name)))
              data->deleteAtomProperty(name->toAtom());
            owner_.setPendingState(name, 0);
          }
        }
        record_.dirty = true;
        clearAck_ = true;
        return;
      }
      case kEventSend:
        callHandler(payload, size);
        return;
      case kEventStatus: {
        std::string code = in.readString(kStringShort);
        std::string level = in.readString(kStringShort);
        if (in.overrun) return;
        owner_.dispatchStatus(code.c_str(), level.c_str());
        clearAck_ = true;
        return;
      }
      case kEventClear:
        owner_.resetData();
        changes_->push(changeEntry(tl_, {{"code", core_->internStringLatin1("clear")->toAtom()}})->toAtom());
        force_ = true;
        record_.dirty = true;
        clearAck_ = true;
        return;
      case kEventRemove: {
        korvex::String* name = scriptString(tl_, in.readString(kStringShort));
        if (in.overrun) return;
        if (data->hasAtomProperty(name->toAtom())) {
          data->deleteAtomProperty(name->toAtom());
          changes_->push(changeEntry(tl_, {{"name", name->toAtom()},
                                           {"code", core_->internStringLatin1("delete")->toAtom()}})
                             ->toAtom());
          if (owner_.pendingState(name) & 2) clearAck_ = true;
          owner_.setPendingState(name, 0);
        }
        record_.dirty = true;
        return;
      }
      case kEventUseSuccess:
        record_.connecting = false;
        force_ = true;
        clearAck_ = true;
        return;
      default:
        return;  // skipped by its length
    }
  }

  // One value of a change event: AMF3 behind its marker in an AMF3 message of an AMF3 object, else AMF0.
  bool decodeValue(const uint8_t* bytes, int32_t size, korvex::Atom* out) {
    uint32_t encoding = 0;
    if (amf3Message_ && owner_.objectEncoding() >= 3 && size > 0 && bytes[0] == kAmf3ValueMarker) {
      encoding = 3;
      bytes++;
      size--;
    }
    ScriptValueReader reader(tl_, bytes, size, 0);
    korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
    try {
      ScriptValueDecoder decoder(reader, encoding);
      *out = decoder.readValue();
      frame.endTry();
      return !reader.stream.overrun;
    } catch (const korvex::ScriptThrow& t) {
      frame.beginCatch();
      if (!t.exception->isCatchableByScript()) throw;
      return false;
    }
  }

  // A send event: up to 64 AMF0 values, the first naming the handler.
  void callHandler(const uint8_t* payload, int32_t size) {
    // The decoded values wait where collections see them: each further value allocates.
    QZgc::AllocaArray<korvex::Atom, kMaxSendValues> values(core_->gc(), kMaxSendValues);
    int32_t count = 0;
    ScriptValueReader reader(tl_, payload, size, 0);
    {
      korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
      try {
        ScriptValueDecoder decoder(reader, 0);
        while (reader.stream.position < size && count < kMaxSendValues) {
          korvex::Atom v = decoder.readValue();
          if (reader.stream.overrun) break;
          values[size_t(count++)] = v;
        }
        frame.endTry();
      } catch (const korvex::ScriptThrow& t) {
        frame.beginCatch();
        if (!t.exception->isCatchableByScript()) throw;
      }
    }
    if (count == 0 || !korvex::isString(values[0])) return;
    korvex::String* name = core_->atomToString(values[0]);
    korvex::StringUtf8Buffer text(name);
    if (isForbiddenHandlerName(std::string(text.c_str(), size_t(text.length())))) return;
    record_.inCallback = true;
    owner_.callHandler(name, values.data() + 1, count - 1);
    record_.inCallback = false;
  }

  SharedObjectCoreAS3& record_;
  SharedObjectOwner& owner_;
  korvex::Toplevel* tl_;
  korvex::AvmCore* core_;
  bool amf3Message_;
  korvex::ArrayObject* changes_;
  bool force_ = false;
  bool clearAck_ = false;
};

size_t findRtmp(const std::string& text, size_t from) {
  for (size_t i = text.find("rtmp", from); i != std::string::npos; i = text.find("rtmp", i + 1)) {
    if (text.compare(i + 4, 3, "://") == 0 || text.compare(i + 4, 4, "s://") == 0 ||
        text.compare(i + 4, 4, "t://") == 0)
      return i;
  }
  return std::string::npos;
}

}  // namespace

bool isForbiddenHandlerName(const std::string& name) {
  static const char* const kForbidden[] = {"connect", "send",      "flush",       "close",
                                           "getSize", "setFps",    "onSync",      "onStatus",
                                           "data",    "deleteAll", "getDiskUsage"};
  for (const char* f : kForbidden)
    if (equalsNoCase(name.c_str(), f)) return true;
  return false;
}

std::string canonicalRemoteUri(const std::string& text) {
  size_t at = findRtmp(text, 0);
  if (at == std::string::npos) return text;
  size_t query = text.find('?', at);
  if (query != std::string::npos) {
    const size_t later = findRtmp(text, query);
    if (later != std::string::npos) {
      at = later;
      query = text.find('?', at);
    }
  }
  return text.substr(at, query == std::string::npos ? std::string::npos : query - at);
}

bool connectSharedObject(SharedObjectCore& record, SharedObjectConnection* connection,
                         const std::string* parameter) {
  record.close();
  if (record.isLocal() || !connection || !scriptRecord(record)) return false;
  if (!record.remoteUri.empty() && !equalsNoCase(canonicalRemoteUri(record.remoteUri).c_str(),
                                                 canonicalRemoteUri(connection->uri()).c_str())) {
    scriptRecord(record)->owner().dispatchStatus("SharedObject.UriMismatch", "error");
    return false;
  }
  record.connection = connection;
  sendBareEvent(record, kEventUse, parameter ? record.name + "?" + *parameter : record.name);
  record.awaitingAck = true;
  record.connecting = true;
  return true;
}

void sendSharedObjectMessage(SharedObjectCore& record, bool force) {
  SharedObjectCoreAS3* script = scriptRecord(record);
  if (!script || !record.needsSync || !record.connection || record.awaitingAck) return;
  const double now = record.list().clock();
  if (!force) {
    if (std::isinf(record.sendInterval) || now < record.lastSendTime + record.sendInterval) return;
    record.lastSendTime = now;
  }
  SharedObjectOwner& owner = script->owner();
  korvex::Toplevel* tl = owner.toplevel();
  korvex::ScriptObject* data = owner.data();
  const bool amf3 = amf3Messages(record);
  ScriptValueWriter writer(tl, 0);
  BigEndianStream& s = writer.stream;
  writeHeader(s, record, amf3, record.name);
  int32_t events = 0;
  for (const auto& [text, state] : owner.pendingStates()) {
    if (!(state & 1)) continue;
    korvex::String* name = scriptString(tl, text);
    const korvex::Atom value = tl->getPublicProperty(data, name);
    if (korvex::amfIsFunction(tl, value)) continue;
    const bool removal = korvex::isNullOrUndefined(value);
    const int32_t at = beginEvent(s, removal ? kEventRemoveRequest : kEventChangeRequest);
    s.writeString(text, kStringShort);
    if (!removal) {
      if (amf3) s.writeU8(kAmf3ValueMarker);
      ScriptValueEncoder encoder(writer, amf3 ? 3 : 0);
      encoder.writeValue(value);
    }
    endEvent(s, at);
    owner.setPendingState(name, 2);
    events++;
  }
  record.needsSync = false;
  if (!events || s.overrun) return;
  record.connection->sendMessage(amf3 ? kSharedObjectMessageAmf3 : kSharedObjectMessageAmf0, s.data,
                                 s.position, uint32_t(now));
  record.awaitingAck = true;
}

void sendHandlerCall(SharedObjectCore& record, LegacyBridge& bridge, const ScriptAtom* args, int32_t argc) {
  if (argc < 1 || !record.connection || record.closePending) return;
  const bool amf3 = amf3Messages(record);
  BigEndianStream s;
  s.initWriter();
  writeHeader(s, record, amf3, record.name);
  const int32_t at = beginEvent(s, kEventSend);
  LegacyAmf0Serializer values(bridge, s, false);
  for (int32_t i = 0; i < argc; i++) values.writeValue(args[i], false);
  endEvent(s, at);
  if (s.overrun) return;
  record.connection->sendMessage(amf3 ? kSharedObjectMessageAmf3 : kSharedObjectMessageAmf0, s.data,
                                 s.position, uint32_t(record.list().clock()));
}

void setSendRate(SharedObjectCore& record, double rate, double framePeriod) {
  if (rate < 0) {
    record.sendInterval = framePeriod;
  } else if (rate == 0) {
    record.sendInterval = std::numeric_limits<double>::infinity();
  } else {
    record.sendInterval = 1000 / rate;
  }
  sendSharedObjectMessage(record, true);
}

void releaseSharedObject(SharedObjectCore& record) {
  if (!record.connection) return;
  sendSharedObjectMessage(record, true);
  sendBareEvent(record, kEventRelease, record.name);
  disconnectSharedObject(record);
}

void disconnectSharedObject(SharedObjectCore& record) {
  record.connection = nullptr;
  SharedObjectCoreAS3* script = scriptRecord(record);
  if (!script) return;
  SharedObjectOwner& owner = script->owner();
  for (const auto& [text, state] : owner.pendingStates()) {
    if (state != 2 && state != 3) continue;
    owner.setPendingState(scriptString(owner.toplevel(), text), 1);
    record.needsSync = true;
  }
}

void readSharedObjectMessage(SharedObjectList& list, SharedObjectConnection* connection, uint8_t type,
                             const uint8_t* body, int32_t length) {
  if (!connection || !body || length <= 0) return;
  BigEndianStream s;
  s.initReader(body, length);
  const bool amf3 = type == 15 || type == kSharedObjectMessageAmf3;
  if (amf3) {
    if (s.readU8() != 0 || connection->objectEncoding() < 3) return;
  } else if (type != kSharedObjectMessageAmf0) {
    return;
  }
  const std::string name = s.readString(kStringShort);
  const uint32_t version = s.readU32();
  const uint32_t persistence = s.readU32();
  const uint32_t headerWord = s.readU32();
  if (s.overrun) return;
  // The record of that name attached to this connection, with the message's server persistence and secure
  // bits; any other record ignores the message.
  SharedObjectCore* record = list.head;
  for (; record; record = record->next) {
    if (record->connection == connection && record->name == name &&
        ((record->flags ^ persistence) & (kSharedPersistentServer | kSharedSecure)) == 0)
      break;
  }
  SharedObjectCoreAS3* script = record ? scriptRecord(*record) : nullptr;
  if (!script) return;
  record->version = version;
  record->headerWord = headerWord;
  EventApplier(*script, amf3).run(body, length, s.position);
}

}  // namespace coreplayer::storage
