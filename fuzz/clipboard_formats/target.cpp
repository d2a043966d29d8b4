// Fuzzes Clipboard with arbitrary format names, transfer modes and URI-list texts: the input's first byte
// holds the flags (serializable, and whether a clone is asked for), the rest is split at zero bytes into a
// format, a transfer mode, a text and a URI list. The text goes in through setData inside an object, is read
// back through getData, and the list goes through JSClipboard.urisFromURIList. Every call ends in a value,
// false, null or one of the clipboard's own errors; an application format's clone, an AMF round trip, holds
// the text it was given; isSystemFormat answers by the name's prefix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/platform_core_world.h"
#include "fuzz/script_outcome.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/clipboard_peer.h"
#include "player/core/player/player_parts.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace {

using korvex::Atom;

korvex::Multiname publicName(korvex::AvmCore* core, const std::string& name) {
  return korvex::Multiname(core->findPublicNamespace(),
                           core->internString(core->newStringUTF8(
                               reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()))));
}

std::string utf8(korvex::AvmCore* core, Atom value) {
  korvex::StringUtf8Buffer b(core->atomToString(value));
  return std::string(b.c_str(), size_t(b.length()));
}

// A clipboard that keeps every format under its name (the references and serialisations in a script
// object), as a desktop's clipboard would.
class StoringPeer final : public coreplayer::ClipboardPeer {
 public:
  explicit StoringPeer(korvex::ScriptObject* store) : ClipboardPeer(kPrivate), store_(store) {}
  Atom read(const std::string& key) {
    return store_->toplevel()->getProperty(store_->toAtom(), publicName(store_->core(), key),
                                           store_->vtable());
  }
  void write(const std::string& key, Atom value) {
    store_->toplevel()->setProperty(store_->toAtom(), publicName(store_->core(), key), value,
                                    store_->vtable());
  }
  std::string name(korvex::String* s) { return utf8(store_->core(), s->toAtom()); }

  korvex::ArrayObject* formats() override { return korvex::ArrayClass::of(store_->toplevel())->newArray(); }
  void clear() override {}
  void clearData(korvex::String*) override {}
  Atom getObjectReference(korvex::String* f) override { return read("ref " + name(f)); }
  void putObjectReference(korvex::String* f, Atom v) override { write("ref " + name(f), v); }
  korvex::ScriptObject* getByteArray(korvex::String* f) override {
    Atom v = read("bytes " + name(f));
    if (korvex::isNullOrUndefined(v)) return nullptr;
    auto* bytes = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(v));
    bytes->toplevel()->setProperty(v, publicName(store_->core(), "position"), korvex::intToAtom(0),
                                   bytes->vtable());
    return bytes;
  }
  void putByteArray(korvex::String* f, korvex::ScriptObject* bytes) override {
    write("bytes " + name(f), bytes->toAtom());
  }
  korvex::String* getString() override {
    Atom v = read("text");
    return korvex::isNullOrUndefined(v) ? nullptr : store_->core()->atomToString(v);
  }
  void putString(korvex::String* text) override { write("text", text->toAtom()); }
  void setHandler(korvex::String*, korvex::ScriptObject*) override {}

 private:
  korvex::ScriptObject* store_;
};

class StoringFactory final : public coreplayer::ComponentFactory {
 public:
  std::unique_ptr<coreplayer::ClipboardPeer> makeClipboardPeer(korvex::ScriptObject*, int32_t) override {
    return std::make_unique<StoringPeer>(store);
  }
  korvex::ScriptObject* store = nullptr;
};

tarro::fuzzing::PlatformCoreWorld& world() {
  static auto* w = new tarro::fuzzing::PlatformCoreWorld(scripts_platform_ids::kClass_Clipboard);
  static bool installed = false;
  if (!installed) {
    w->player->componentFactory = std::make_unique<StoringFactory>();
    installed = true;
  }
  return *w;
}

// -2 when work throws nothing, -1 for a thrown value that is no Error, else the Error's errorID (0 for the
// clipboard's own messages without an id).
template <class Work>
int32_t errorOf(coreplayer::PlayerAvmCore* core, korvex::Toplevel* toplevel, Work&& work) {
  int32_t id = -2;
  tarro::fuzzing::caught(core, work, [&](Atom value) {
    id = -1;
    if (toplevel->builtinClass(korvex::kErrorClassIndex)->isType(value))
      id = korvex::AvmCore::toInt32(
          toplevel->getProperty(value, publicName(core, "errorID"), korvex::toVTable(toplevel, value)));
    return 0;
  });
  return id;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  std::vector<std::string> fields(4);
  for (size_t i = 1, f = 0; i < size; i++) {
    if (data[i] == 0 && f < 3)
      f++;
    else
      fields[f].push_back(char(data[i]));
  }
  const bool serializable = data[0] & 1;
  tarro::fuzzing::PlatformCoreWorld& w = world();
  w.player->enter([&] {
    coreplayer::PlayerAvmCore* core = w.core;
    auto* toplevel = core->toplevel();
    auto text = [&](const std::string& s) {
      return core->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()))->toAtom();
    };
    auto call = [&](Atom receiver, const char* method, std::vector<Atom> args) {
      args.insert(args.begin(), receiver);
      korvex::Multiname name = publicName(core, method);
      return toplevel->callProperty(receiver, name, int32_t(args.size() - 1), args.data());
    };
    auto* factory = static_cast<StoringFactory*>(w.player->componentFactory.get());
    korvex::ScriptObject* store = reinterpret_cast<korvex::ScriptObject*>(
        korvex::atomPointer(toplevel->builtinClass(scripts_core_ids::kClass_Object)->construct(0, nullptr)));
    w.keep[1] = factory->store = store;
    Atom argv[1] = {w.cls->toAtom()};
    Atom clipboard = w.cls->construct(0, argv);
    w.keep[2] = reinterpret_cast<void*>(korvex::atomPointer(clipboard));
    const std::string& format = fields[0];
    const std::string& mode = fields[1];

    Atom system = call(w.cls->toAtom(), "isSystemFormat", {text(format)});
    if ((system == korvex::kTrueAtom) != (startsWith(format, "vexil:") || startsWith(format, "tarro:")))
      std::abort();

    // The text inside an object, so that a clone is a new object holding the same text.
    Atom value = toplevel->builtinClass(scripts_core_ids::kClass_Object)->construct(0, nullptr);
    w.keep[3] = reinterpret_cast<void*>(korvex::atomPointer(value));
    toplevel->setProperty(value, publicName(core, "s"), text(fields[2]), korvex::toVTable(toplevel, value));
    Atom stored = korvex::kFalseAtom;
    const int32_t put = errorOf(core, toplevel, [&] {
      stored = call(clipboard, "setData", {text(format), value, korvex::booleanAtom(serializable)});
    });
    if (put != -2 && put != 2007) std::abort();

    Atom read = korvex::kNullObjectAtom;
    const bool known = mode == "originalPreferred" || mode == "originalOnly" || mode == "clonePreferred" ||
                       mode == "cloneOnly";
    const int32_t got = errorOf(core, toplevel, [&] {
      read = call(clipboard, "getData", {text(format), text(mode)});
    });
    if (got != -2 && got != 0) std::abort();
    // An unknown mode is refused (Error "Illegal value for transferMode: "), unless the direct read answered.
    if (!known && got == -2 && !korvex::aotToBoolean(nullptr, read)) std::abort();
    // An application format stored with a clone gives back the text through the AMF round trip.
    if (known && put == -2 && stored == korvex::kTrueAtom && system == korvex::kFalseAtom && serializable &&
        mode == "cloneOnly") {
      if (!korvex::isObject(read) || read == value) std::abort();
      Atom s = toplevel->getProperty(read, publicName(core, "s"), korvex::toVTable(toplevel, read));
      if (utf8(core, s) != utf8(core, text(fields[2]))) std::abort();
    }

    korvex::ClassClosure* js = toplevel->platformClass(scripts_platform_ids::kClass_JSClipboard);
    Atom uris = korvex::kNullObjectAtom;
    if (errorOf(core, toplevel, [&] { uris = call(js->toAtom(), "urisFromURIList", {text(fields[3])}); }) !=
        -2)
      std::abort();
    auto* list = reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(uris));
    if (!korvex::isObject(uris) || list->getLength() > fields[3].size() + 1) std::abort();
    w.keep[1] = w.keep[2] = w.keep[3] = nullptr;
    factory->store = nullptr;
  });
  return 0;
}
