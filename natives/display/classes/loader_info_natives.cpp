// LoaderInfo's natives: the URLs and byte counts of the described movie, its SWF header facts (once the init
// step ran), its content type, domain and bytes, the loader and content with their security checks, and the
// sandbox bridges. The loader-side context is the Loader's, the content-side one its content's; without a
// Loader both are the caller's.
#include <cctype>
#include <cstring>
#include <string>

#include "natives/display/display_handover.h"
#include "natives/display/display_object.h"
#include "natives/display/loader_info_object.h"
#include "natives/events/event_hooks.h"
#include "natives/events/sandbox_bridge.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/movie/node/sobject.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::ApplicationDomainObject;
using coreplayer::DisplayObject;
using coreplayer::LoaderInfoObject;
using coreplayer::PlayerAvmCore;
using coreplayer::PlayerToplevel;

namespace {

constexpr int32_t kNotSufficientlyLoaded = 2099;
constexpr int32_t kNotASwf = 2098;
constexpr int32_t kDomainNotAccessible = 2119;
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kCannotSetBridge = 3206;
constexpr int32_t kBytesRefused = 2121;
constexpr int32_t kNullObjectArgument = 1508;
constexpr int32_t kAllowed = 1;
constexpr int32_t kLocalTrusted = 3;

using coreplayer::coreOf;
using coreplayer::toplevelOf;
coreplayer::SecurityAccess& securityOf(korvex::ScriptObject* o) {
  return *coreplayer::eventHooksOf(coreOf(o)).security;
}

QZgc::GCObject* callerContext(korvex::ScriptObject* o) {
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(o->core());
  return code ? code->securityContext() : nullptr;
}

QZgc::GCObject* contextOfObject(korvex::ScriptObject* o) {
  auto* d = o ? dynamic_cast<DisplayObject*>(o) : nullptr;
  return d ? d->securityContext() : nullptr;
}

korvex::ScriptObject* loaderContent(LoaderInfoObject* self) {
  return self->loader.get() ? coreplayer::displayHandover().contentOfLoader(self->loader.get()) : nullptr;
}

// The loader-side and content-side contexts.
QZgc::GCObject* loaderSide(LoaderInfoObject* self) {
  return self->loader.get() ? contextOfObject(self->loader.get()) : callerContext(self);
}
QZgc::GCObject* contentSide(LoaderInfoObject* self) {
  return self->loader.get() ? contextOfObject(loaderContent(self)) : callerContext(self);
}

korvex::String* utf8(PlayerAvmCore* core, const std::string& s) {
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}
std::string urlOf(korvex::ScriptObject* o, QZgc::GCObject* context) {
  return coreOf(o)->securityContextUrl(context);
}

void requireLoaded(LoaderInfoObject* self) {
  if (!self->loaded)
    coreOf(self)->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kErrorClassIndex),
                                     kNotSufficientlyLoaded);
}
void requireSwf(LoaderInfoObject* self) {
  requireLoaded(self);
  if (!self->isSwf)
    coreOf(self)->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kErrorClassIndex), kNotASwf);
}

// Content of version 9 and earlier reaches loader and content only after the init step.
void requireLoadedForOldContent(LoaderInfoObject* self) {
  coreplayer::ScriptPlayer* m = self->movie();
  if (m && m->swfVersion <= 9) requireLoaded(self);
}

// The access rule of `loader` and `content`: false when there is nothing to check against; a caller other
// than the side's context whose access code is not 1 raises the violation of its code.
bool mayReach(LoaderInfoObject* self, QZgc::GCObject* side, const char* operation) {
  QZgc::GCObject* caller = callerContext(self);
  if (!caller || !side) return false;
  if (caller == side) return true;
  int32_t code = securityOf(self).getAccessResult(caller, side);
  if (code != kAllowed)
    toplevelOf(self)->throwSecurityViolation(code, operation, urlOf(self, caller).c_str(),
                                             urlOf(self, side).c_str());
  return true;
}

bool hasGrant(QZgc::GCObject* context) {
  coreplayer::SecurityContext* c = coreplayer::SecurityContext::from(context);
  return c && (c->pageAccessFlag || c->inheritedFlag);
}

// "scheme://host/" of a URL, the empty string when it has no such form.
std::string pageDomainOf(const std::string& url) {
  size_t i = 0;
  while (i < url.size() && std::isalnum(static_cast<unsigned char>(url[i]))) i++;
  if (i == 0 || url.compare(i, 3, "://") != 0) return std::string();
  size_t hostEnd = url.find_first_of("/?#", i + 3);
  return url.substr(0, hostEnd == std::string::npos ? url.size() : hostEnd) + "/";
}

// The bridge value rules: null (or any atom below undefined) clears, undefined and non-objects raise 2004.
korvex::ScriptObject* bridgeValue(LoaderInfoObject* self, korvex::Atom door) {
  if (door < korvex::kUndefinedAtom || door == korvex::kNullObjectAtom) return nullptr;
  if (door == korvex::kUndefinedAtom || !korvex::isObject(door))
    toplevelOf(self)->throwArgumentError(kInvalidParameter);
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(door));
}

[[noreturn]] void refuseBridge(LoaderInfoObject* self, QZgc::GCObject* caller, const char* name) {
  PlayerAvmCore* core = coreOf(self);
  core->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kSecurityErrorClassIndex), kCannotSetBridge,
                           {utf8(core, urlOf(self, caller)), core->newStringUTF8Cstr(name)});
}

// A bridge reads as itself for the context that set it; any other context gets a new proxy of it, made in
// the toplevel of its own code, on every read.
korvex::Atom bridgeFor(LoaderInfoObject* self, korvex::ScriptObject* bridge, QZgc::GCObject* owner) {
  if (!bridge) return korvex::kNullObjectAtom;
  if (callerContext(self) == owner) return bridge->toAtom();
  return coreplayer::createSandboxBridgeProxy(coreplayer::runningToplevel(self), bridge)->toAtom();
}

}  // namespace

LoaderInfoObject* LoaderInfo_static_getLoaderInfoByDefinition(coreplayer::LoaderInfoClass* self,
                                                              korvex::Atom object) {
  PlayerAvmCore* core = coreOf(self);
  if (!core->debuggerEnabled()) return nullptr;
  if (!korvex::isObject(object) || korvex::isNullOrUndefined(object))
    core->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kArgumentErrorClassIndex),
                             kNullObjectArgument, {core->newStringUTF8Cstr("object")});
  QZgc::GCObject* caller = toplevelOf(self)->currentSecurityContextOrThrow();
  // The toplevel the object's class was defined in is its security domain's; its movie is the first whose
  // code ran there.
  auto* o = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(object));
  auto* definedIn = static_cast<PlayerToplevel*>(o->toplevel());
  coreplayer::PlayerCodeContext* first = definedIn ? definedIn->codeContext() : nullptr;
  coreplayer::ScriptPlayer* movie = first ? first->movie() : nullptr;
  QZgc::GCObject* owner = first ? first->securityContext() : nullptr;
  if (securityOf(self).getSandboxType(caller) != kLocalTrusted)
    core->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kSecurityErrorClassIndex),
                             kDomainNotAccessible,
                             {utf8(core, urlOf(self, caller)), utf8(core, urlOf(self, owner))});
  if (!movie) return nullptr;
  // A loaded movie answers with its Loader's; the root movie with its root's own.
  if (korvex::ScriptObject* info = coreplayer::displayHandover().loaderInfoOfLoadedMovie(movie))
    return static_cast<LoaderInfoObject*>(info);
  coreplayer::SObject* root = movie->displayNode;
  auto* rootObject =
      root ? dynamic_cast<DisplayObject*>(static_cast<korvex::ScriptObject*>(root->getScriptObject()))
           : nullptr;
  return rootObject ? static_cast<LoaderInfoObject*>(DisplayObject::getLoaderInfo(rootObject)) : nullptr;
}

korvex::String* LoaderInfo_get_loaderURL(LoaderInfoObject* self) {
  QZgc::GCObject* side = loaderSide(self);
  return side ? utf8(coreOf(self), urlOf(self, side)) : nullptr;
}

bool LoaderInfo_get_isURLInaccessible(LoaderInfoObject* self) {
  QZgc::GCObject* loaderContext = loaderSide(self);
  QZgc::GCObject* contentContext = contentSide(self);
  if (!self->movie() || !loaderContext || !contentContext) return true;
  QZgc::GCObject* caller = callerContext(self);
  if (caller == contentContext || securityOf(self).getAccessResult(caller, contentContext) == kAllowed)
    return false;
  // The URL layer's verdict of a redirect across domains is not recorded yet: no load is marked.
  return false;
}

korvex::String* LoaderInfo_get_url(LoaderInfoObject* self) {
  QZgc::GCObject* side = contentSide(self);
  if (!side) return nullptr;
  std::string url = urlOf(self, side);
  if (LoaderInfo_get_isURLInaccessible(self)) url = pageDomainOf(url);
  return utf8(coreOf(self), url);
}

uint32_t LoaderInfo_get_bytesLoaded(LoaderInfoObject* self) {
  coreplayer::ScriptPlayer* m = self->movie();
  return m && m->bytesLoaded > 0 ? uint32_t(m->bytesLoaded) : 0;
}

uint32_t LoaderInfo_get_bytesTotal(LoaderInfoObject* self) {
  coreplayer::ScriptPlayer* m = self->movie();
  return m && m->totalLength > 0 ? uint32_t(m->totalLength) : 0;
}

ApplicationDomainObject* LoaderInfo_get_applicationDomain(LoaderInfoObject* self) {
  ApplicationDomainObject* domain = self->applicationDomain.get();
  QZgc::GCObject* caller = callerContext(self);
  if (!domain || !caller || !domain->ownerContext.get()) return nullptr;
  QZgc::GCObject* owner = domain->ownerContext.get();
  if (securityOf(self).checkDomainAccess(caller, owner, true)) return domain;
  PlayerAvmCore* core = coreOf(self);
  core->throwErrorWithArgs(toplevelOf(self)->builtinClass(korvex::kSecurityErrorClassIndex),
                           kDomainNotAccessible,
                           {utf8(core, urlOf(self, caller)), utf8(core, urlOf(self, owner))});
}

uint32_t LoaderInfo_get_swfVersion(LoaderInfoObject* self) {
  requireSwf(self);
  return uint32_t(self->swfVersion);
}

uint32_t LoaderInfo_get_actionScriptVersion(LoaderInfoObject* self) {
  requireSwf(self);
  return uint32_t(self->actionScriptVersion);
}

double LoaderInfo_get_frameRate(LoaderInfoObject* self) {
  requireSwf(self);
  return self->frameRate;
}

int32_t LoaderInfo_get_width(LoaderInfoObject* self) {
  requireLoaded(self);
  return korvex::AvmCore::doubleToInt32(self->width);
}

int32_t LoaderInfo_get_height(LoaderInfoObject* self) {
  requireLoaded(self);
  return korvex::AvmCore::doubleToInt32(self->height);
}

korvex::String* LoaderInfo_get_contentType(LoaderInfoObject* self) {
  return self->contentType.get();
}

coreplayer::EventDispatcherObject* LoaderInfo_get_sharedEvents(LoaderInfoObject* self) {
  return static_cast<coreplayer::EventDispatcherObject*>(self->sharedEvents.get());
}

coreplayer::EventDispatcherObject* LoaderInfo_private__getUncaughtErrorEvents(LoaderInfoObject* self) {
  return static_cast<coreplayer::EventDispatcherObject*>(self->uncaughtErrorEvents.get());
}

void LoaderInfo_private__setUncaughtErrorEvents(LoaderInfoObject* self,
                                                coreplayer::EventDispatcherObject* value) {
  self->uncaughtErrorEvents = value;
}

bool LoaderInfo_get_sameDomain(LoaderInfoObject* self) {
  requireLoaded(self);
  auto* a = coreplayer::SecurityContext::from(loaderSide(self));
  auto* b = coreplayer::SecurityContext::from(contentSide(self));
  return a && b && a->getSecurityDomain(0) == b->getSecurityDomain(0);
}

bool LoaderInfo_get_parentAllowsChild(LoaderInfoObject* self) {
  requireLoaded(self);
  QZgc::GCObject* loaderContext = loaderSide(self);
  QZgc::GCObject* contentContext = contentSide(self);
  return loaderContext && contentContext &&
         securityOf(self).checkDomainAccess(contentContext, loaderContext, false) && hasGrant(contentContext);
}

bool LoaderInfo_get_childAllowsParent(LoaderInfoObject* self) {
  requireLoaded(self);
  QZgc::GCObject* loaderContext = loaderSide(self);
  QZgc::GCObject* contentContext = contentSide(self);
  if (!loaderContext || !contentContext) return false;
  const bool reaches = loaderContext == contentContext ||
                       securityOf(self).getAccessResult(loaderContext, contentContext) == kAllowed;
  return reaches && hasGrant(contentContext);
}

coreplayer::LoaderObject* LoaderInfo_get_loader(LoaderInfoObject* self) {
  requireLoadedForOldContent(self);
  self->movie();  // a destroyed movie lets its Loader go
  if (!mayReach(self, loaderSide(self), "LoaderInfo.loader")) return nullptr;
  return static_cast<coreplayer::LoaderObject*>(self->loader.get());
}

DisplayObject* LoaderInfo_get_content(LoaderInfoObject* self) {
  requireLoadedForOldContent(self);
  coreplayer::ScriptPlayer* m = self->movie();
  if (!mayReach(self, contentSide(self), "LoaderInfo.content")) return nullptr;
  korvex::ScriptObject* shown = self->loader.get() ? loaderContent(self) : self->content.get();
  if (!shown && m && m->displayNode)
    shown = static_cast<korvex::ScriptObject*>(m->displayNode->getScriptObject());
  return shown ? dynamic_cast<DisplayObject*>(shown) : nullptr;
}

korvex::ByteArrayObject* LoaderInfo_get_bytes(LoaderInfoObject* self) {
  coreplayer::ScriptPlayer* m = self->movie();
  if (!m) return nullptr;
  if (self->loader.get() && !coreplayer::displayHandover().loaderPolicyAllows(self->loader.get())) {
    PlayerAvmCore* core = coreOf(self);
    self->dispatchSecurityErrorEvent(kBytesRefused, LoaderInfo_get_loaderURL(self), LoaderInfo_get_url(self),
                                     core->emptyString());
    return nullptr;
  }
  if (!self->bytesCache.get()) {
    korvex::ClassClosure* cls = toplevelOf(self)->builtinClass(scripts_core_ids::kClass_ByteArray);
    korvex::Atom argv[1] = {cls->toAtom()};
    self->bytesCache = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
  }
  auto* bytes = static_cast<korvex::ByteArrayObject*>(self->bytesCache.get());
  coreplayer::SwfDataRef* data = m->buffer();
  const int32_t length = data ? data->length : -1;
  if (length >= 0 && uint32_t(length) != bytes->array().length()) {
    bytes->array().setLength(uint32_t(length));
    if (length > 0) std::memcpy(bytes->array().checkedBuffer(), data->data, size_t(length));
  }
  return bytes;
}

korvex::Atom LoaderInfo_private__getArgs(LoaderInfoObject* self) {
  coreplayer::ScriptPlayer* m = self->movie();
  if (m && m->swfVersion >= 11 && self->contextParameters.get()) return self->contextParameters->toAtom();
  if (m) self->fillProperties();
  return self->parameters.get() ? self->parameters->toAtom() : korvex::kUndefinedAtom;
}

korvex::Atom LoaderInfo_get_parentSandboxBridge(LoaderInfoObject* self) {
  return bridgeFor(self, self->parentSandboxBridge.get(), self->parentBridgeContext.get());
}

korvex::Atom LoaderInfo_get_childSandboxBridge(LoaderInfoObject* self) {
  return bridgeFor(self, self->childSandboxBridge.get(), self->childBridgeContext.get());
}

void LoaderInfo_set_parentSandboxBridge(LoaderInfoObject* self, korvex::Atom door) {
  QZgc::GCObject* caller = callerContext(self);
  QZgc::GCObject* loaderContext = self->loader.get() ? contextOfObject(self->loader.get()) : nullptr;
  if (!loaderContext || !securityOf(self).checkDomainAccess(caller, loaderContext, true))
    refuseBridge(self, caller, "parentSandboxBridge");
  korvex::ScriptObject* value = bridgeValue(self, door);
  self->parentSandboxBridge = value;
  self->parentBridgeContext = value ? caller : nullptr;
}

void LoaderInfo_set_childSandboxBridge(LoaderInfoObject* self, korvex::Atom door) {
  QZgc::GCObject* caller = callerContext(self);
  QZgc::GCObject* target = contextOfObject(self->content.get());
  if (!target) target = contextOfObject(loaderContent(self));
  if (!target || !securityOf(self).checkDomainAccess(caller, target, true))
    refuseBridge(self, caller, "childSandboxBridge");
  korvex::ScriptObject* value = bridgeValue(self, door);
  self->childSandboxBridge = value;
  self->childBridgeContext = value ? caller : nullptr;
}

}  // namespace scripts_platform::natives
