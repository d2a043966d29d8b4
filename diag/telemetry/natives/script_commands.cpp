// The script command table (handlers, their dispatch and replies) and the conversion of received telemetry
// values into script values.
#include "diag/telemetry/natives/script_commands.h"

#include <cstring>
#include <vector>

#include "diag/telemetry/player/script_values.h"
#include "diag/telemetry/tlm_alloc.h"
#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_context.h"
#include "diag/telemetry/tlm_dictionary.h"
#include "diag/telemetry/tlm_memory_stream.h"
#include "diag/telemetry/tlm_object.h"
#include "diag/telemetry/tlm_request.h"
#include "diag/telemetry/tlm_tables.h"
#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/date_arithmetic.h"
#include "vm/core/exceptions.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/date_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace diag {

using korvex::Atom;

namespace {

// Runs `work`, dropping a script exception it raises; whether it completed.
template <class Work>
bool absorbing(korvex::AvmCore* core, Work&& work) {
  bool completed = false;
  coreplayer::runDroppingErrors(core, [&] {
    work();
    completed = true;
  });
  return completed;
}

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

korvex::String* utf8String(korvex::AvmCore* core, const char* text) {
  return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
}

// One conversion: the values, the identity table and the nesting depth.
class ToScript {
 public:
  ToScript(korvex::Toplevel* toplevel, TlmScriptIdentity* table)
      : toplevel_(toplevel), core_(toplevel->core()), table_(table) {}

  Atom convert(const TlmValue& v) {
    switch (v.type()) {
      case kTlmUndefined:
        return korvex::kUndefinedAtom;
      case kTlmNull:
        return korvex::kNullObjectAtom;
      case kTlmFalse:
        return korvex::kFalseAtom;
      case kTlmTrue:
        return korvex::kTrueAtom;
      case kTlmInteger:
        return korvex::intToAtom(v.asInt());
      case kTlmDouble:
        return core_->doubleToAtom(v.asDouble());
      case kTlmString:
        return utf8String(core_, v.asText())->toAtom();
      default:
        break;
    }
    TlmCounted* counted = v.asCounted();
    if (!counted || depth_ >= kTlmMaxNesting) return korvex::kUndefinedAtom;
    Atom known = table_->find(counted);
    if (known != korvex::kEmptyAtom) return known;
    depth_++;
    Atom made = convertCounted(v.type(), counted);
    depth_--;
    return made;
  }

 private:
  Atom construct(korvex::ClassClosure* cls, std::initializer_list<Atom> args) {
    if (!cls) return korvex::kUndefinedAtom;
    std::vector<Atom> argv(args);
    argv.insert(argv.begin(), korvex::kNullObjectAtom);
    Atom made = korvex::kUndefinedAtom;
    absorbing(core_, [&] { made = cls->construct(int32_t(args.size()), argv.data()); });
    return made;
  }
  korvex::ClassClosure* builtin(int32_t index) { return toplevel_->builtinClass(index); }
  // Enters a new object before its members are converted (so that cycles find it).
  Atom entered(TlmCounted* counted, Atom made) {
    if (korvex::isObject(made)) table_->enter(counted, made);
    return made;
  }
  void setMember(Atom object, const char* name, const TlmValue& value) {
    Atom converted = convert(value);
    absorbing(core_,
              [&] { toplevel_->setPublicProperty(objectOf(object), utf8String(core_, name), converted); });
  }

  Atom convertCounted(TlmValueType type, TlmCounted* counted) {
    switch (type) {
      case kTlmXmlDocument:
      case kTlmXml: {
        auto* xml = static_cast<TlmXml*>(counted);
        auto* player = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel_);
        korvex::ClassClosure* cls = type == kTlmXml ? builtin(scripts_core_ids::kClass_XML)
                                    : player ? player->platformClass(scripts_platform_ids::kClass_XMLDocument)
                                             : nullptr;
        Atom text = utf8String(core_, xml->text ? xml->text : "")->toAtom();
        return entered(counted, construct(cls, {text}));
      }
      case kTlmDate: {
        auto* dates = static_cast<korvex::DateClass*>(builtin(scripts_core_ids::kClass_Date));
        double ms = korvex::timeClip(static_cast<TlmDate*>(counted)->milliseconds);
        return entered(counted, dates->create(ms)->toAtom());
      }
      case kTlmArray:
        return convertArray(counted, static_cast<TlmArray*>(counted));
      case kTlmObject:
        return convertObject(counted, static_cast<TlmObject*>(counted));
      case kTlmDictionary: {
        Atom dictionary =
            entered(counted, construct(builtin(scripts_core_ids::kClass_Dictionary), {korvex::kFalseAtom}));
        if (!korvex::isObject(dictionary)) return korvex::kUndefinedAtom;
        static_cast<TlmDictionary*>(counted)->forEachEntry([&](const TlmValue& key, const TlmValue& value) {
          Atom k = korvex::kEmptyAtom;
          if (key.type() == kTlmString)
            k = utf8String(core_, key.asText())->toAtom();
          else if (key.asCounted())
            k = convert(key);
          if (!korvex::isObject(k) && !korvex::isString(k)) return;
          Atom converted = convert(value);
          absorbing(core_, [&] { objectOf(dictionary)->setAtomProperty(k, converted); });
        });
        return dictionary;
      }
      case kTlmByteArray: {
        Atom made = entered(counted, construct(builtin(scripts_core_ids::kClass_ByteArray), {}));
        auto* bytes =
            korvex::isObject(made) ? dynamic_cast<korvex::ByteArrayObject*>(objectOf(made)) : nullptr;
        auto* stream = static_cast<TlmMemoryStream*>(counted);
        if (bytes)
          absorbing(core_, [&] {
            bytes->array().write(stream->data(), stream->length());
            bytes->array().setPosition(0);
          });
        return made;
      }
      case kTlmIntVector:
        return numberVector(counted, static_cast<TlmIntVector*>(counted), scripts_core_ids::kClass_Vector_int,
                            [&](int32_t e) { return korvex::intToAtom(e); });
      case kTlmUintVector:
        return numberVector(counted, static_cast<TlmUintVector*>(counted),
                            scripts_core_ids::kClass_Vector_uint,
                            [&](uint32_t e) { return korvex::uintToAtom(e); });
      case kTlmDoubleVector:
        return numberVector(counted, static_cast<TlmDoubleVector*>(counted),
                            scripts_core_ids::kClass_Vector_double,
                            [&](double e) { return core_->doubleToAtom(e); });
      case kTlmObjectVector:
        return objectVector(counted, static_cast<TlmObjectVector*>(counted));
      default:
        return korvex::kUndefinedAtom;
    }
  }

  // A vector of the same length and fixed flag, the elements copied.
  template <class Vector, class ToAtom>
  Atom numberVector(TlmCounted* counted, const Vector* vector, int32_t classIndex, ToAtom&& toAtom) {
    auto* cls = static_cast<korvex::TypedVectorClass*>(builtin(classIndex));
    korvex::VectorObject* made = nullptr;
    if (!cls || !absorbing(core_, [&] { made = cls->newVector(vector->count, vector->fixed); }))
      return korvex::kUndefinedAtom;
    Atom result = entered(counted, made->toAtom());
    for (uint32_t i = 0; i < vector->count; i++) made->setUintProperty(i, toAtom(vector->elements[i]));
    return result;
  }

  // A Vector of the element class the type name names (by alias, else by qualified name; "*", none or a
  // name nothing answers to gives Vector.<*>), the elements converted in order.
  Atom objectVector(TlmCounted* counted, const TlmObjectVector* vector) {
    korvex::ClassClosure* element = nullptr;
    const char* typeName = vector->typeName;
    if (typeName && *typeName && std::strcmp(typeName, "*") != 0) {
      korvex::String* name = utf8String(core_, typeName);
      absorbing(core_, [&] {
        element = toplevel_->classAliases()->getClassByAlias(toplevel_, name, core_->codeContext());
      });
      auto* player = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel_);
      coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core_);
      if (!element && player && code)
        absorbing(core_, [&] { element = player->resolveClassByName(code->domainEnv(), name); });
    }
    korvex::TypedVectorClass* cls = nullptr;
    korvex::VectorObject* made = nullptr;
    if (!absorbing(core_,
                   [&] {
                     cls = korvex::VectorClass::getTypedVectorClass(toplevel_, element);
                     made = cls ? cls->newVector(vector->count(), false) : nullptr;
                   }) ||
        !made)
      return korvex::kUndefinedAtom;
    Atom result = entered(counted, made->toAtom());
    for (uint32_t i = 0; i < vector->count(); i++) {
      TlmArray* single = vector->element(i);
      if (!single) break;
      TlmMemoryStream& dense = single->dense();
      dense.clearError();
      dense.setReadPosition(0);
      TlmValue value;
      if (!dense.readValue(&value)) break;
      Atom converted = convert(value);
      if (!absorbing(core_, [&] { made->setUintProperty(i, converted); })) break;
    }
    made->setFixed(vector->fixed);
    return result;
  }

  Atom convertArray(TlmCounted* counted, TlmArray* array) {
    const uint32_t count = array->denseCount();
    korvex::ArrayObject* made = korvex::ArrayClass::of(toplevel_)->newArray(count);
    Atom result = entered(counted, made->toAtom());
    TlmMemoryStream& dense = array->dense();
    dense.clearError();
    dense.setReadPosition(0);
    for (uint32_t i = 0; i < count; i++) {
      TlmValue value;
      if (!dense.readValue(&value)) return result;  // the array ends at the first value that cannot be taken
      Atom converted = convert(value);
      if (!absorbing(core_, [&] { made->setUintProperty(i, converted); })) return result;
    }
    if (!array->hasProperties()) return result;
    TlmMemoryStream& associative = array->associative();
    associative.clearError();
    associative.setReadPosition(0);
    while (const char* key = array->nextKey()) {
      std::string name(key);
      TlmValue value;
      if (!associative.readValue(&value)) break;
      Atom converted = convert(value);
      if (!absorbing(core_,
                     [&] { toplevel_->setPublicProperty(made, utf8String(core_, name.c_str()), converted); }))
        break;
    }
    return result;
  }

  Atom convertObject(TlmCounted* counted, TlmObject* object) {
    auto* generic = dynamic_cast<TlmGenericObject*>(object);
    TlmTraits* traits = object->traits();
    if (!generic || !traits) return korvex::kUndefinedAtom;
    korvex::ClassClosure* cls = toplevel_->objectClass();
    const char* className = traits->className();
    if (className && *className) {
      absorbing(core_, [&] {
        if (korvex::ClassClosure* aliased = toplevel_->classAliases()->getClassByAlias(
                toplevel_, utf8String(core_, className), core_->codeContext()))
          cls = aliased;
      });
    }
    Atom made = entered(counted, construct(cls, {}));
    if (!korvex::isObject(made)) return korvex::kUndefinedAtom;
    for (uint32_t i = 0; i < generic->sealedCount() && i < traits->memberCount(); i++)
      if (const char* name = traits->memberName(i)) setMember(made, name, generic->sealedValue(i));
    if (traits->isDynamic())
      for (uint32_t i = 0; i < generic->dynamicCount(); i++)
        if (const char* key = generic->dynamicKey(i)) setMember(made, key, generic->dynamicValue(i));
    return made;
  }

  korvex::Toplevel* toplevel_;
  korvex::AvmCore* core_;
  TlmScriptIdentity* table_;
  uint32_t depth_ = 0;
};

// The UTF-8 text of a string, cut to `limit` bytes at a character boundary.
std::string boundedUtf8(korvex::String* s, uint32_t limit) {
  if (!s) return "";
  korvex::StringUtf8Buffer utf8(s);
  size_t n = std::min<size_t>(size_t(utf8.length()), limit);
  if (n < size_t(utf8.length()))
    while (n > 0 && (uint8_t(utf8.c_str()[n]) & 0xC0) == 0x80) n--;
  return std::string(utf8.c_str(), n);
}

}  // namespace

// ---- the identity table

TlmScriptIdentity::TlmScriptIdentity(korvex::Toplevel* toplevel)
    : root_(toplevel->core()->gc(), rooted_, sizeof rooted_) {
  rooted_[0] = korvex::HeapHashtable::create(toplevel->core()->gc(), 2);
}

TlmScriptIdentity::~TlmScriptIdentity() = default;

Atom TlmScriptIdentity::find(const TlmCounted* value) const {
  auto it = serials_.find(value);
  if (it == serials_.end()) return korvex::kEmptyAtom;
  return static_cast<korvex::HeapHashtable*>(rooted_[0])->get(korvex::intToAtom(it->second));
}

void TlmScriptIdentity::enter(const TlmCounted* value, Atom converted) {
  const int32_t serial = int32_t(serials_.size());
  serials_[value] = serial;
  static_cast<korvex::HeapHashtable*>(rooted_[0])->add(korvex::intToAtom(serial), converted);
}

Atom tlmToScript(const TlmValue& value, korvex::Toplevel* toplevel, TlmScriptIdentity* table) {
  if (!table) {
    TlmScriptIdentity own(toplevel);
    return ToScript(toplevel, &own).convert(value);
  }
  return ToScript(toplevel, table).convert(value);
}

// ---- the command table

ScriptCommands::~ScriptCommands() {
  TelemetrySession* session = telemetry_->session();
  for (const auto& [name, entry] : entries_)
    if (session) unregisterTelemetryCommand(*session, name.c_str());
}

ScriptCommands* ScriptCommands::of(PlayerTelemetry* telemetry, bool create) {
  if (!telemetry) return nullptr;
  if (!telemetry->scriptCommands() && create)
    telemetry->setScriptCommands(std::make_unique<ScriptCommands>(telemetry));
  return static_cast<ScriptCommands*>(telemetry->scriptCommands());
}

Atom ScriptCommands::nameAtom(const std::string& name) const {
  return core_->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()))
      ->toAtom();
}

void ScriptCommands::add(const std::string& name, korvex::ScriptObject* handler,
                         QZgc::GCObject* securityContext) {
  if (!functionsRoot_) {
    core_ = handler->core();
    functions_[0] = korvex::HeapHashtable::create(core_->gc(), 2);
    functionsRoot_ = std::make_unique<QZgc::GCRoot>(core_->gc(), functions_, sizeof functions_);
  }
  static_cast<korvex::HeapHashtable*>(functions_[0])->add(nameAtom(name), handler->toAtom());
  auto entry = std::make_unique<Entry>(core_->gc());
  entry->slots[0] = securityContext;
  entries_[name] = std::move(entry);
  if (TelemetrySession* session = telemetry_->session())
    registerTelemetryCommand(*session, name.c_str(), telemetry_);
}

QZgc::GCObject* ScriptCommands::securityContextOf(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : static_cast<QZgc::GCObject*>(it->second->slots[0]);
}

void ScriptCommands::remove(const std::string& name) {
  if (entries_.erase(name) == 0) return;
  static_cast<korvex::HeapHashtable*>(functions_[0])->remove(nameAtom(name));
  if (TelemetrySession* session = telemetry_->session()) unregisterTelemetryCommand(*session, name.c_str());
}

bool ScriptCommands::dispatch(TelemetryRequestEnvelope& envelope) {
  const char* method = envelope.request->method();
  auto it = method ? entries_.find(method) : entries_.end();
  if (it == entries_.end()) return false;
  Atom function = static_cast<korvex::HeapHashtable*>(functions_[0])->get(nameAtom(it->first));
  if (!korvex::isObject(function)) return false;
  auto* handler = objectOf(function);
  korvex::Toplevel* toplevel = handler->toplevel();
  korvex::AvmCore* core = handler->core();
  korvex::MethodFrame methodFrame(core, korvex::callableCodeContext(core, handler));
  TlmScriptIdentity identity(toplevel);
  Atom params = korvex::kUndefinedAtom;
  if (TlmArray* array = envelope.request->params())
    params = tlmToScript(TlmValue::counted(array), toplevel, &identity);
  if (!korvex::isObject(params)) params = korvex::ArrayClass::of(toplevel)->newArray(0)->toAtom();

  // The handler's result, converted with the script value conversion; an exception of either goes back as
  // the error of the reply.
  TlmValue result;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    Atom argv[2] = {korvex::kUndefinedAtom, params};
    Atom returned = korvex::callWithDelay(handler, 1, argv);
    ScriptValueSource source;
    source.toplevel = toplevel;
    auto* player = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    source.movieClipClass = player->platformClass(scripts_platform_ids::kClass_MovieClip);
    source.xmlDocumentClass = player->platformClass(scripts_platform_ids::kClass_XMLDocument);
    coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
    source.contentVersion = code ? int32_t(code->swfVersion()) : 0;
    result = convertToTelemetryValue(source, returned, nullptr);
    // Objects of the result are walked as they are written: a first write, inside the frame, meets what
    // their members raise before the reply is written. (An array's storage would keep them by reference
    // without walking them; a stream of its own tables walks each object once, cycles included.)
    TlmWriterTables trialWriter;
    TlmReaderTables trialReader{true, true};
    TlmContext trialContext{&trialWriter, &trialReader};
    TlmMemoryStream trial(&trialContext);
    trial.writeValue(result);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    Atom value = thrown.exception ? thrown.exception->value() : korvex::kUndefinedAtom;
    int32_t code = -1;
    std::string message = "Unknown error";
    korvex::ClassClosure* errors = toplevel->builtinClass(scripts_core_ids::kClass_Error);
    if (errors && errors->isType(value)) {
      absorbing(core, [&] {
        korvex::ScriptObject* error = objectOf(value);
        code = korvex::AvmCore::toInt32(
            toplevel->getPublicProperty(error, core->internConstantString("errorID")));
        Atom text = toplevel->getPublicProperty(error, core->internConstantString("message"));
        message = korvex::isString(text)
                      ? boundedUtf8(reinterpret_cast<korvex::String*>(korvex::atomPointer(text)),
                                    kMaxErrorMessageBytes)
                      : "";
      });
    }
    replyTelemetryError(envelope, code, message.c_str());
    return true;
  }
  replyTelemetryResult(envelope, TlmRecordValue::variant(&result));
  return true;
}

}  // namespace diag
