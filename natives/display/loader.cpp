// The Loader's native half: its node and LoaderInfo, the load state machine (one table), and the events of
// the movie loader's reports on the LoaderInfo, in their order: "open", "progress" for the length and each
// arrival, the captured "httpStatus" once, "init", "complete"; a failure's "ioError" or "securityError".
#include "natives/display/loader_object.h"

#include <algorithm>
#include <optional>

#include "natives/display/avm1_movie_object.h"
#include "natives/display/display_handover.h"
#include "natives/display/loader_movie.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "net/security/security_access.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"

namespace coreplayer {

namespace {

// SecurityErrorEvent 2047 (the requested parent may not reach the content) and the "asyncError" 2195 of a
// throwing addChild of the requested parent.
constexpr int32_t kContentParentRefused = 2047;
constexpr int32_t kAddChildThrew = 2195;

constexpr int kStates = 5;
constexpr int kCallbacks = 5;

// Rows: the states in order; columns: init, complete, load failed, security error, decode finished.
constexpr LoadTransition kTable[kStates][kCallbacks] = {
    // idle
    {{LoadState::kIdle, LoadAction::kInit},
     {LoadState::kCompleteFirst, LoadAction::kHoldComplete},
     {LoadState::kIdle, LoadAction::kFail},
     {LoadState::kIdle, LoadAction::kSecurityError},
     {LoadState::kCompleteFirst, LoadAction::kAttachThenInit}},
    // loading
    {{LoadState::kInitialised, LoadAction::kInit},
     {LoadState::kCompleteFirst, LoadAction::kHoldComplete},
     {LoadState::kIdle, LoadAction::kFail},
     {LoadState::kIdle, LoadAction::kSecurityError},
     {LoadState::kCompleteFirst, LoadAction::kAttachThenInit}},
    // initialised
    {{LoadState::kInitialised, LoadAction::kInit},
     {LoadState::kIdle, LoadAction::kComplete},
     {LoadState::kIdle, LoadAction::kFail},
     {LoadState::kIdle, LoadAction::kSecurityError},
     {LoadState::kCompleteFirst, LoadAction::kAttachThenInit}},
    // complete seen first
    {{LoadState::kInitialised, LoadAction::kInitThenComplete},
     {LoadState::kCompleteFirst, LoadAction::kHoldComplete},
     {LoadState::kIdle, LoadAction::kFail},
     {LoadState::kIdle, LoadAction::kSecurityError},
     {LoadState::kCompleteFirst, LoadAction::kAttachThenInit}},
    // decoding: init waits for the decode
    {{LoadState::kDecoding, LoadAction::kNothing},
     {LoadState::kCompleteFirst, LoadAction::kHoldComplete},
     {LoadState::kIdle, LoadAction::kFail},
     {LoadState::kIdle, LoadAction::kSecurityError},
     {LoadState::kCompleteFirst, LoadAction::kAttachThenInit}},
};

}  // namespace

LoadTransition loadTransition(LoadState state, LoadCallback callback) {
  const int s = static_cast<int>(state);
  const int c = static_cast<int>(callback);
  if (s < 0 || s >= kStates || c < 0 || c >= kCallbacks) return {state, LoadAction::kNothing};
  return kTable[s][c];
}

LoaderObject::LoaderObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : ContainerObject(vtable, delegate) {
  if (!node())
    if (SObject* made = coreOf(this)->createNodeForScriptObject(this, nullptr, nullptr)) setSObject(made);
  if (LoaderInfoObject* info = LoaderInfoObject::create(static_cast<PlayerToplevel*>(toplevel()))) {
    info->bind(nullptr, this, nullptr, nullptr, false);
    contentLoaderInfo_ = info;
  }
}

LoaderObject::~LoaderObject() {
  // A running decode job holds this Loader, so none is pending here (the player's closing cancelled it).
  // The movie may go in the same sweep: only the load's link back to this Loader is cut.
  if (load_) load_->host.detach();
  load_ = nullptr;
  if (LoaderStreamClient* client = streamClient) {
    streamClient = nullptr;
    client->loaderDestroyed();
  }
  content_ = nullptr;
  pendingContent_ = nullptr;
  requestedParent_ = nullptr;
  contentLoaderInfo_ = nullptr;
  uncaughtErrorEvents = nullptr;
  url_ = nullptr;
  failureText1_ = nullptr;
  failureText2_ = nullptr;
}

void LoaderObject::dispatchPlain(const char* type) {
  if (LoaderInfoObject* info = contentLoaderInfo())
    dispatchSimpleEvent(info, coreOf(this)->internConstantString(type), false, false);
}

void LoaderObject::beginLoad(korvex::String* requestUrl) {
  url_ = requestUrl;
  loadState_ = LoadState::kLoading;
  bytesLoaded_ = bytesTotal_ = 0;
  httpStatus_ = -1;
}

void LoaderObject::onOpen() {
  PlayerAvmCore* core = coreOf(this);
  korvex::CallStackNode frame(core, samplerFrameName(core, "[openEvent]"));
  dispatchPlain("open");
}

void LoaderObject::onBytesTotal(int32_t total) {
  bytesTotal_ = total;
  PlayerAvmCore* core = coreOf(this);
  korvex::CallStackNode frame(core, samplerFrameName(core, "[progressEvent]"));
  if (LoaderInfoObject* info = contentLoaderInfo())
    info->dispatchProgressEvent(core->internConstantString("progress"), false, false, uint64_t(bytesLoaded_),
                                uint64_t(bytesTotal_));
}

void LoaderObject::onBytesArrived(int32_t count) {
  bytesLoaded_ += count;
  onBytesTotal(bytesTotal_);
}

void LoaderObject::captureStream(int32_t status, const std::string& finalUrl, const std::string& headers) {
  httpStatus_ = status;
  finalUrl_ = finalUrl;
  responseHeaders_ = headers;
}

void LoaderObject::dispatchCapturedStatus() {
  if (httpStatus_ == -1) return;
  const int32_t status = httpStatus_;
  httpStatus_ = -1;  // dispatched once
  // The LoaderInfo refuses dispatchEvent from script, so the event goes through the native builder.
  PlayerAvmCore* core = coreOf(this);
  korvex::StringUtf8Buffer request(url_.get() ? url_.get() : core->emptyString());
  if (LoaderInfoObject* info = contentLoaderInfo())
    info->dispatchHTTPStatusEvent(core->internConstantString("httpStatus"), false, false, status,
                                  request.c_str(), finalUrl_.c_str());
}

void LoaderObject::showContent(DisplayObject* root) {
  unloadForLoad();
  content_ = root;
  if (!root) return;
  if (ContainerObject* parent = requestedParent_.get())
    if (placeInRequestedParent(parent, root)) return;
  // An image's Bitmap stays in its movie's root, which the Loader shows.
  SObject* n = root->node();
  while (n && n->parent() && !n->timeline()) n = n->parent();
  auto* shown = n && n != root->node() && n->parent() == node()
                    ? dynamic_cast<DisplayObject*>(static_cast<korvex::ScriptObject*>(n->getScriptObject()))
                    : nullptr;
  if (!shown) scripts_platform::natives::DisplayObjectContainer_addChild(this, root);
}

bool LoaderObject::placeInRequestedParent(ContainerObject* parent, DisplayObject* root) {
  PlayerAvmCore* core = coreOf(this);
  // A parent of another security context that may not reach the content does not get it.
  QZgc::GCObject* parentContext = parent->securityContext();
  QZgc::GCObject* contentContext = root->securityContext();
  if (parentContext && contentContext && parentContext != contentContext &&
      eventHooksOf(core).security->getAccessResult(parentContext, contentContext) !=
          SecurityAccess::kAllowed) {
    const std::string parentUrl = core->securityContextUrl(parentContext);
    const std::string contentUrl = core->securityContextUrl(contentContext);
    if (LoaderInfoObject* info = contentLoaderInfo())
      info->dispatchSecurityErrorEvent(
          kContentParentRefused, core->newStringUTF8Cstr("LoaderContext.requestedContentParent"),
          core->newStringUTF8Cstr(parentUrl.c_str()), core->newStringUTF8Cstr(contentUrl.c_str()));
    return false;
  }
  // The parent's own addChild (an override runs), as the running code or else the Loader's creator.
  std::optional<korvex::MethodFrame> codeFrame;
  if (!currentCodeContext(core))
    if (korvex::CodeContext* code = getCreatorCodeContext()) codeFrame.emplace(core, code);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::Atom argv[2] = {parent->toAtom(), root->toAtom()};
    parent->vtable()
        ->method(scripts_platform_ids::kDisp_DisplayObjectContainer_addChild)
        ->coerceEnter(1, argv);
    frame.endTry();
    return true;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    if (LoaderInfoObject* info = contentLoaderInfo())
      info->dispatchAsyncErrorEvent(core->internConstantString("asyncError"), false, false, kAddChildThrew,
                                    core->internConstantString("addChild"), thrown.exception);
    return false;
  }
}

void LoaderObject::unloadContent() {
  if (LoaderInfoObject* info = contentLoaderInfo()) info->reset();
  DisplayObject* shown = content();
  if (!shown) return;
  content_ = nullptr;
  dispatchPlain("unload");
  // The content, or the image movie's root that shows it, leaves the Loader.
  SObject* n = shown->node();
  while (n && n->parent() && n->parent() != node()) n = n->parent();
  auto* child =
      n ? dynamic_cast<DisplayObject*>(static_cast<korvex::ScriptObject*>(n->getScriptObject())) : nullptr;
  // A legacy movie's stand-in is detached as well: the movie's node leaves the display list for good.
  auto* legacy = dynamic_cast<AVM1MovieObject*>(shown);
  if (child && node() && n->parent() == node()) {
    scripts_platform::natives::DisplayObjectContainer_removeChild(this, child);
    if (legacy) legacy->detach();
    return;
  }
  // Content that went to a requested parent leaves that parent.
  SObject* parentNode = shown->node() ? shown->node()->parent() : nullptr;
  auto* parent =
      parentNode
          ? dynamic_cast<ContainerObject*>(static_cast<korvex::ScriptObject*>(parentNode->getScriptObject()))
          : nullptr;
  if (parent) scripts_platform::natives::DisplayObjectContainer_removeChild(parent, shown);
  if (legacy) legacy->detach();
}

void LoaderObject::unloadForLoad() {
  LoaderInfoObject* info = contentLoaderInfo();
  ApplicationDomainObject* domain = info ? info->applicationDomain.get() : nullptr;
  korvex::ScriptObject* parameters = info ? info->contextParameters.get() : nullptr;
  unloadContent();
  if (!info) return;
  if (!info->applicationDomain.get()) info->applicationDomain = domain;
  info->contextParameters = parameters;
}

void LoaderObject::onContentReady(DisplayObject* root) {
  showContent(root);
}

void LoaderObject::initStep() {
  LoaderInfoObject* info = contentLoaderInfo();
  if (info) info->init();
  // A Loader of a text field's inline image tells the field the size of what arrived.
  SObject* n = node();
  SObject* parent = n ? n->parent() : nullptr;
  auto pixels = [](double v) { return v >= 0 ? static_cast<int32_t>(std::min(v, 32767.0)) : 0; };
  if (info && parent && parent->editText() && content())
    parent->editText()->inlineImageLoaded(n, pixels(info->width), pixels(info->height));
}

void LoaderObject::completeStep() {
  dispatchCapturedStatus();
  dispatchPlain("complete");
}

void LoaderObject::run(LoadCallback callback) {
  const LoadTransition t = loadTransition(loadState_, callback);
  loadState_ = t.next;
  switch (t.action) {
    case LoadAction::kNothing:
    case LoadAction::kHoldComplete:
      break;
    case LoadAction::kInit:
      initStep();
      break;
    case LoadAction::kInitThenComplete:
      initStep();
      run(LoadCallback::kComplete);
      break;
    case LoadAction::kComplete:
      requestedParent_ = nullptr;
      completeStep();
      break;
    case LoadAction::kFail:
      requestedParent_ = nullptr;
      dispatchCapturedStatus();
      if (LoaderInfoObject* info = contentLoaderInfo())
        info->dispatchIOErrorEvent(coreOf(this)->internConstantString("ioError"), false, false, failureId_,
                                   url_.get());
      break;
    case LoadAction::kSecurityError:
      requestedParent_ = nullptr;
      dispatchCapturedStatus();
      if (LoaderInfoObject* info = contentLoaderInfo())
        info->dispatchSecurityErrorEvent(failureId_, failureText1_.get(), failureText2_.get(), nullptr);
      break;
    case LoadAction::kAttachThenInit: {
      korvex::ScriptObject* decoded = pendingContent_.get();
      pendingContent_ = nullptr;
      attachContent(static_cast<DisplayObject*>(decoded));
      run(LoadCallback::kInit);
      break;
    }
  }
}

void LoaderObject::onInit() {
  run(LoadCallback::kInit);
}

void LoaderObject::onComplete() {
  run(LoadCallback::kComplete);
}

void LoaderObject::onLoadFailed(int32_t errorId) {
  failureId_ = errorId;
  run(LoadCallback::kLoadFailed);
}

void LoaderObject::onSecurityError(int32_t errorId, korvex::String* text1, korvex::String* text2) {
  failureId_ = errorId;
  failureText1_ = text1;
  failureText2_ = text2;
  run(LoadCallback::kSecurityError);
}

bool LoaderObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  ContainerObject::gcTrace(gc, cursor);
  content_.trace(gc);
  pendingContent_.trace(gc);
  requestedParent_.trace(gc);
  contentLoaderInfo_.trace(gc);
  uncaughtErrorEvents.trace(gc);
  url_.trace(gc);
  failureText1_.trace(gc);
  failureText2_.trace(gc);
  movie_.trace(gc);
  return false;
}

// ---- what the display handover answers of Loaders

korvex::ScriptObject* DisplayHandover::contentOfLoader(korvex::ScriptObject* loader) {
  auto* l = dynamic_cast<LoaderObject*>(loader);
  return l ? l->content() : nullptr;
}

korvex::String* DisplayHandover::urlOfLoader(korvex::ScriptObject* loader) {
  auto* l = dynamic_cast<LoaderObject*>(loader);
  return l ? l->url() : nullptr;
}

bool DisplayHandover::loaderPolicyAllows(korvex::ScriptObject* loader) {
  auto* l = dynamic_cast<LoaderObject*>(loader);
  return !l || l->policyAllowed;
}

}  // namespace coreplayer
