// LoaderInfo's native half: binding a movie, resetting before a load, the init step with the properties of
// the content kind, the load failure's event, and the LoaderInfo the display handover makes for a movie that
// no Loader loaded (the root movie's, kept by its root display object).
#include "natives/display/loader_info_object.h"

#include "natives/display/display_handover.h"
#include "natives/display/display_links.h"
#include "natives/display/display_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/array_list.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kActionScript3Attribute = 0x08;

struct KindType {
  int32_t kind;
  const char* type;
};
constexpr KindType kContentTypes[] = {
    {kContentMovie, "application/x-drumlin-vexil"},
    {kContentJpeg, "image/jpeg"},
    {kContentPng, "image/png"},
    {kContentGif, "image/gif"},
    {kContentJpegXr, "image/jpegxr"},
    {kContentTexture, "image/atf"},
};

}  // namespace

LoaderInfoObject::~LoaderInfoObject() {
  if (movieHandle) ScriptPlayerHandle::release(movieHandle);
  movieHandle = nullptr;
  loader = nullptr;
  content = nullptr;
  applicationDomain = nullptr;
  parameters = nullptr;
  contentType = nullptr;
  sharedEvents = nullptr;
  uncaughtErrorEvents = nullptr;
  contextParameters = nullptr;
  parentSandboxBridge = nullptr;
  parentBridgeContext = nullptr;
  childSandboxBridge = nullptr;
  childBridgeContext = nullptr;
  bytesCache = nullptr;
}

LoaderInfoObject* LoaderInfoObject::create(PlayerToplevel* toplevel) {
  korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_LoaderInfo);
  korvex::ClassClosure* dispatcher = toplevel->platformClass(ids::kClass_EventDispatcher);
  if (!cls || !dispatcher) return nullptr;
  auto* info = korvex::ScriptObject::createOf<LoaderInfoObject>(cls->ivtable(), cls->prototypePtr());
  korvex::Atom argv[2] = {dispatcher->toAtom(), korvex::kNullObjectAtom};
  info->sharedEvents = objectOfAtom(dispatcher->construct(1, argv));
  return info;
}

void LoaderInfoObject::setMovieHandle(ScriptPlayerHandle* handle) {
  if (handle == movieHandle) return;
  if (handle) handle->retain();
  if (movieHandle) ScriptPlayerHandle::release(movieHandle);
  movieHandle = handle;
}

void LoaderInfoObject::bind(ScriptPlayerHandle* handle, korvex::ScriptObject* newLoader,
                            korvex::ScriptObject* newContent, ApplicationDomainObject* domain,
                            bool isLoaded) {
  setMovieHandle(handle);
  loader = newLoader;
  content = newContent;
  applicationDomain = domain;
  uncaughtErrorEvents = nullptr;
  parentSandboxBridge = nullptr;
  parentBridgeContext = nullptr;
  childSandboxBridge = nullptr;
  childBridgeContext = nullptr;
  bytesCache = nullptr;
  loaded = isLoaded ? 1 : 0;
  if (isLoaded) fillProperties();
}

void LoaderInfoObject::reset() {
  width = height = 0;
  swfVersion = actionScriptVersion = 0;
  frameRate = 0;
  loaded = isSwf = 0;
  parameters = nullptr;
  contentType = nullptr;
  applicationDomain = nullptr;
  content = nullptr;
  contextParameters = nullptr;
  childSandboxBridge = nullptr;
  bytesCache = nullptr;
  setMovieHandle(nullptr);
}

ScriptPlayer* LoaderInfoObject::movie() {
  if (movieHandle && movieHandle->movie) return movieHandle->movie;
  if (movieHandle) {
    ScriptPlayerHandle::release(movieHandle);
    movieHandle = nullptr;
    if (korvex::ScriptObject* l = loader.get()) {
      content = displayHandover().contentOfLoader(l);
      loader = nullptr;
    }
  }
  DisplayObject* shown = content.get() ? dynamic_cast<DisplayObject*>(content.get()) : nullptr;
  return movieOf(shown ? shown->node() : nullptr);
}

void LoaderInfoObject::fillProperties() {
  ScriptPlayer* m = movie();
  if (!m) return;
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  const KindType* kind = nullptr;
  for (const KindType& k : kContentTypes)
    if (k.kind == m->contentKind) kind = &k;
  // Other kinds leave everything unset, and so does an image without a Loader.
  if (!kind || (m->contentKind != kContentMovie && !loader.get())) return;
  contentType = core->internConstantString(kind->type);
  if (m->contentKind == kContentMovie) {
    isSwf = 1;
    swfVersion = int32_t(m->swfVersion);
    actionScriptVersion = (m->fileAttributes & kActionScript3Attribute) ? 3 : 2;
    width = double(m->frameRect.xmax / 20);
    height = double(m->frameRect.ymax / 20);
    frameRate = m->frameRate;
    if (!parameters.get()) {
      korvex::Toplevel* top = toplevel();
      parameters = korvex::ScriptObject::create(top->objectVTable(), top->objectClass()->prototypePtr());
    }
    return;
  }
  // An image: its display object, made by the Loader, gives the size.
  content = displayHandover().contentOfLoader(loader.get());
  if (auto* shown = content.get() ? dynamic_cast<DisplayObject*>(content.get()) : nullptr) {
    width = scripts_platform::natives::DisplayObject_get_width(shown);
    height = scripts_platform::natives::DisplayObject_get_height(shown);
  }
}

void LoaderInfoObject::init() {
  loaded = 1;
  if (!movieHandle) return;
  fillProperties();
  dispatchSimpleEvent(this, static_cast<PlayerAvmCore*>(core())->internConstantString("init"), false, false);
}

void LoaderInfoObject::dispatchLoadFailed(int32_t errorId) {
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  korvex::String* url = loader.get() ? displayHandover().urlOfLoader(loader.get()) : nullptr;
  dispatchIOErrorEvent(core->internConstantString("ioError"), false, false, errorId, url);
}

bool LoaderInfoObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  loader.trace(gc);
  content.trace(gc);
  applicationDomain.trace(gc);
  parameters.trace(gc);
  contentType.trace(gc);
  sharedEvents.trace(gc);
  uncaughtErrorEvents.trace(gc);
  contextParameters.trace(gc);
  parentSandboxBridge.trace(gc);
  parentBridgeContext.trace(gc);
  childSandboxBridge.trace(gc);
  childBridgeContext.trace(gc);
  bytesCache.trace(gc);
  return false;
}

// ---- the handover's LoaderInfo of a movie without a Loader

korvex::ScriptObject* DisplayHandover::newRootLoaderInfo(PlayerToplevel* toplevel, ScriptPlayer* movie,
                                                         korvex::ScriptObject*) {
  if (!movie) return nullptr;
  LoaderInfoObject* info = LoaderInfoObject::create(toplevel);
  if (!info) return nullptr;
  PlayerAvmCore* core = toplevel->playerCore();
  ApplicationDomainObject* domain = nullptr;
  if (korvex::DomainEnv* env = core->domainEnvOfMovie(movie))
    if (auto* cls =
            static_cast<ApplicationDomainClass*>(toplevel->platformClass(ids::kClass_ApplicationDomain)))
      domain = cls->wrap(core->scriptHooks()->securityContextOf(movie), env);
  info->bind(movie->getHandle(), nullptr, nullptr, domain, true);
  return info;
}

}  // namespace coreplayer
