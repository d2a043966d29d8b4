// The loader, loader-info and sandbox-bridge natives' fakes (loading_fakes.h). Objects the
// fakes keep (uncaught-error dispatchers, the last load's values) sit in rooted slots until
// resetLoadingFakes.
#include "tests/scripts/platform/fakes_loading/loading_fakes.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

using korvex::Atom;

struct Kept {
  explicit Kept(QZgc::GC* gc) : root(gc, slots.data(), sizeof slots) {}
  std::array<Atom, 64> slots{};
  QZgc::GCRoot root;
};

struct World {
  fakes::LoadingFakes fakes;
  std::unique_ptr<Kept> kept;
  size_t used = 0;
  std::unordered_map<const void*, Atom> uncaught;  // by owner
  std::unordered_map<const void*, Atom> parents;   // by domain

  Atom keep(korvex::ScriptObject* anyObject, Atom a) {
    if (!kept) kept = std::make_unique<Kept>(anyObject->core()->gc());
    if (used < kept->slots.size()) kept->slots[used++] = a;
    return a;
  }
};

World& world() {
  static World w;
  return w;
}

std::string utf8(korvex::String* s) {
  if (!s) return "null";
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

void note(const std::string& call) {
  world().fakes.calls.push_back(call);
}

Atom objectAtom(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

// The last load's values, kept for the test.
void keepLoad(korvex::ScriptObject* self, Atom loaded, korvex::ScriptObject* domain, Atom parameters) {
  World& w = world();
  w.fakes.loaded = w.keep(self, loaded);
  w.fakes.applicationDomain = w.keep(self, objectAtom(domain));
  w.fakes.parameters = w.keep(self, parameters);
}

std::string flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

namespace fakes {

LoadingFakes& loadingFakes() {
  return world().fakes;
}

void resetLoadingFakes() {
  World& w = world();
  w.fakes = LoadingFakes{};
  w.uncaught.clear();
  w.kept.reset();
  w.used = 0;
}

}  // namespace fakes

namespace natives {

// ---- Loader

double Loader_private__getJPEGLoaderContextdeblockingfilter(coreplayer::LoaderObject*, Atom) {
  return 0;
}
void Loader_private__load(coreplayer::LoaderObject* self, coreplayer::URLRequestObject* request, bool,
                          coreplayer::ApplicationDomainObject* domain, coreplayer::SecurityDomainObject*,
                          coreplayer::ContainerObject*, Atom parameters, double, bool,
                          korvex::String* policy) {
  note("_load(" + utf8(policy) + ")");
  keepLoad(self, objectAtom(reinterpret_cast<korvex::ScriptObject*>(request)), domain, parameters);
  world().fakes.urlLoading = true;
}
void Loader_private__loadBytes(coreplayer::LoaderObject* self, korvex::ByteArrayObject* bytes, bool,
                               coreplayer::ApplicationDomainObject* domain, coreplayer::SecurityDomainObject*,
                               coreplayer::ContainerObject*, Atom parameters, double, bool,
                               korvex::String* policy) {
  note("_loadBytes(" + utf8(policy) + ")");
  keepLoad(self, objectAtom(reinterpret_cast<korvex::ScriptObject*>(bytes)), domain, parameters);
  world().fakes.urlLoading = true;
}
void Loader_private__unload(coreplayer::LoaderObject*, bool halt, bool gc) {
  note("_unload(" + flag(halt) + "," + flag(gc) + ")");
  world().fakes.urlLoading = false;
}
void Loader_private__close(coreplayer::LoaderObject* self) {
  note("_close");
  if (!world().fakes.urlLoading) self->toplevel()->throwIOError(2029);
  world().fakes.urlLoading = false;
}
#define TARRO_FAKE_UNCAUGHT(Class, Object)                                                               \
  coreplayer::EventDispatcherObject* Class##_private__getUncaughtErrorEvents(coreplayer::Object* self) { \
    auto it = world().uncaught.find(self);                                                               \
    return it == world().uncaught.end()                                                                  \
               ? nullptr                                                                                 \
               : reinterpret_cast<coreplayer::EventDispatcherObject*>(korvex::atomPointer(it->second));  \
  }                                                                                                      \
  void Class##_private__setUncaughtErrorEvents(coreplayer::Object* self,                                 \
                                               coreplayer::EventDispatcherObject* v) {                   \
    note(#Class "._setUncaughtErrorEvents");                                                             \
    world().uncaught[self] = world().keep(self, objectAtom(v));                                          \
  }
TARRO_FAKE_UNCAUGHT(Loader, LoaderObject)
TARRO_FAKE_UNCAUGHT(LoaderInfo, LoaderInfoObject)
#undef TARRO_FAKE_UNCAUGHT

void Loader_private__loadFilePromiseStart(coreplayer::LoaderObject* self, bool,
                                          coreplayer::ApplicationDomainObject* domain,
                                          coreplayer::SecurityDomainObject*, coreplayer::ContainerObject*,
                                          Atom parameters, double, bool) {
  note("_loadFilePromiseStart");
  keepLoad(self, korvex::kNullObjectAtom, domain, parameters);
}
void Loader_private__promiseLoadCompleted(coreplayer::LoaderObject*) {
  note("_promiseLoadCompleted");
}
void Loader_private__promiseLoadClose(coreplayer::LoaderObject*) {
  note("_promiseLoadClose");
}
void Loader_private__promiseLoadProgress(coreplayer::LoaderObject*, korvex::ByteArrayObject* bytes) {
  // The native takes the bytes and clears the buffer.
  note("_promiseLoadProgress(" + std::to_string(bytes ? bytes->array().length() : 0) + ")");
  if (bytes) bytes->array().setLength(0);
}
void Loader_private__dispatchIOErrorEvent(coreplayer::LoaderObject*, int32_t id) {
  note("_dispatchIOErrorEvent(" + std::to_string(id) + ")");
}

// ---- LoaderInfo

Atom LoaderInfo_private__getArgs(coreplayer::LoaderInfoObject*) {
  Atom a = world().fakes.args;
  return a ? a : korvex::kNullObjectAtom;
}

// ---- Security

korvex::ArrayObject* Security_static_internal_duplicateSandboxBridgeInputArguments(
    coreplayer::SecurityClass*, Atom bridge, korvex::ArrayObject* args) {
  note("in(" + std::to_string(args ? args->getLengthProperty() : 0) + ")");
  return korvex::isObject(bridge) && !korvex::isNull(bridge) ? args : nullptr;
}
Atom Security_static_internal_duplicateSandboxBridgeOutputArgument(coreplayer::SecurityClass*, Atom bridge,
                                                                   Atom arg) {
  note("out");
  return korvex::isObject(bridge) && !korvex::isNull(bridge) ? arg : korvex::kNullObjectAtom;
}

}  // namespace natives

}  // namespace scripts_platform
