// The first engine's loading natives. Class 301 loads a URL into a LoadVars or XML object, sends the
// object's text (into a window, or with the answer loaded into another object) and decodes URL-encoded
// text into an object. Class 112 is the movie-clip loader: it loads a movie into a clip or a level with a
// `LoadListenerRecord` that tells the loader's listeners how the load goes, reports a clip's byte counts
// and unloads a clip or level. Class 15 asks for cross-domain permission for a URL and tells the asking
// object's listeners the answer ("onResolveSuccess", "onResolveFailure").
//
// Requests go on the player's URL request queue with the acting security context. A request that sends
// custom headers, or a body that needs permission, waits for the permission check first; a refused check
// calls the target's onData with undefined. "asfunction:" URLs load nothing (leading white space and letter
// case aside, for both loaders).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "legacy/natives/display_arguments.h"
#include "legacy/natives/load_permission.h"
#include "legacy/natives/native_call.h"
#include "net/loader/http_headers.h"
#include "net/loader/request_headers.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "player/core/legacy/level_names.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/net/multipart_check.h"
#include "player/core/net/url_variables.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"
#include "player/core/util/code_page.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyLoadVarsClass = 301;
constexpr int32_t kLegacyMovieClipLoaderClass = 112;
constexpr int32_t kLegacyPermissionClass = 15;
constexpr uint8_t kObjectMovieClipLoader = 22;
constexpr uint8_t kObjectLoadVars = 25;
constexpr uint32_t kSlotHidden = kPropDontEnum | kPropDontDelete;

enum LoadVarsMethod : uint64_t { kLoad = 0, kSend = 1, kSendAndLoad = 2, kDecode = 3 };
enum ClipLoaderMethod : uint64_t {
  kClipLoaderConstructor = 0,
  kClipLoaderLoad = 100,
  kClipLoaderProgress = 101,
  kClipLoaderUnload = 102
};

// Request flags.
constexpr uint32_t kRequestGet = 1;
constexpr uint32_t kRequestPost = 2;
constexpr uint32_t kRequestData = 0x80;

std::string takeText(char* text) {
  std::string out = text ? text : "";
  if (text) QZgc::systemFree(text);
  return out;
}

// An object argument is replaced by its string conversion.
void stringifyObjectArgument(LegacyBridge& bridge, NativeCallInfo& call, int32_t i) {
  ScriptAtom* args = callArguments(call);
  if (call.argc > i && atomKind(args[i]) == kKindObject) args[i] = bridge.coerceToStringAtom(args[i]);
}

bool isScriptUrl(const std::string& url) {
  return matchPrefixNoCaseSkipSpace(url.c_str(), "asfunction:") != nullptr;
}

// A request of the acting content; null when there is none.
std::unique_ptr<URLRequest> newRequest(CorePlayer* player, const std::string& url, uint32_t flags) {
  std::shared_ptr<UrlSecurityContext> context = urlContextOf(player, player->currentSecurityContext);
  if (!context) return nullptr;
  auto request = std::make_unique<URLRequest>();
  request->url = url;
  request->requestFlags = flags;
  request->requestContext = std::move(context);
  request->userInitiated = player->userGesture;
  request->privileged = player->isUserActionAllowed(request->requestContext.get());
  return request;
}

// The request on the player's queue (which may still drop it).
void queueRequest(CorePlayer* player, std::unique_ptr<URLRequest> request) {
  if (player->network) {
    player->network->queueUrlRequest(request.release());
  } else {
    request->releaseListener();
  }
}

// ---- class 301

// The receiver's text for a send: its string conversion (UTF-8 in the system code page when the player
// converts the texts of content from version 6).
std::string receiverText(LegacyBridge& bridge, CorePlayer* player, ScriptAtom receiver) {
  std::string text = takeText(bridge.atomToCString(receiver));
  if (!player->useCodePage || player->contentVersion() < 6) return text;
  return takeText(utf8ToSystemCodePage(text.c_str()));
}

// The name and value pairs of the receiver's `_customHeaders` array, when it holds an object.
// The longest header text a request may carry.
constexpr size_t kMaxHeaderTextBytes = 8191;

std::vector<std::pair<std::string, std::string>> customHeaderPairs(LegacyBridge& bridge, ScriptObject* self) {
  std::vector<std::pair<std::string, std::string>> pairs;
  ScriptObject* list = self ? bridge.objectProperty(self, "_customHeaders") : nullptr;
  if (!list) return pairs;
  // A header text is at most 8 191 bytes and every pair takes at least four of them: reading further (a
  // script can set the list's length to billions) would only spend time.
  const int32_t length = std::min<int32_t>(list->getLength(), 2 * kMaxHeaderTextBytes);
  for (int32_t i = 0; i + 1 < length; i += 2) {
    ScriptAtom name = kUndefinedValue, value = kUndefinedValue;
    list->getElement(i, &name);
    list->getElement(i + 1, &value);
    // Only strings are headers; anything else is skipped as the builder skips an empty pair.
    const bool strings = (atomKind(name) == kKindString || atomKind(name) == kKindName) &&
                         (atomKind(value) == kKindString || atomKind(value) == kKindName);
    if (!strings) continue;
    pairs.emplace_back(takeText(bridge.atomToCString(name)), takeText(bridge.atomToCString(value)));
  }
  return pairs;
}

// The refused permission check's report: the target's onData with undefined.
void reportRefused(CorePlayer* player, const std::shared_ptr<UrlTargetObject>& target) {
  auto* held = dynamic_cast<LegacyLoadTarget*>(target.get());
  if (held) callLegacyMethod(player, held->object(), "onData", kUndefinedValue);
}

// Methods 0 to 2: the request, queued or handed to the permission check; false when none was made.
bool loadOrSend(LegacyBridge& bridge, NativeCallInfo& call) {
  CorePlayer* player = call.player;
  const uint64_t method = call.index;
  if (method == kSendAndLoad && (call.argc < 2 || atomKind(call.args[1]) != kKindObject)) return false;
  if (call.argc < 1) return false;
  const std::string url = takeText(bridge.atomToCString(call.args[0]));
  if (isScriptUrl(url)) return false;
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;

  uint32_t flags = kRequestPost;
  if (method != kLoad && call.argc > 2) {
    if (equalsNoCase(takeText(bridge.atomToCString(call.args[2])).c_str(), "GET")) flags = kRequestGet;
  }
  std::optional<std::vector<uint8_t>> body;
  std::string headerText;
  std::string requestUrl = url;
  bool needsPermission = false;
  if (method != kLoad) {
    const std::string text = receiverText(bridge, player, call.thisValue);
    if (flags == kRequestPost) {
      body = std::vector<uint8_t>(text.begin(), text.end());
      std::optional<std::string> contentType;
      ScriptAtom type = kUndefinedValue;
      if (self && bridge.getPropertyByName(self, "contentType", &type, 0, nullptr) &&
          (atomKind(type) == kKindString || atomKind(type) == kKindName)) {
        contentType = takeText(bridge.atomToCString(type));
        needsPermission =
            !text.empty() && isRefusedMultipartBody(contentType->c_str(), text.data(), text.size());
      }
      headerText = buildHttpHeaders(contentType, customHeaderPairs(bridge, self), {}, {}).text;
      // As the other script engine refuses its requests: headers past the limit send nothing.
      if (headerText.size() > kMaxHeaderTextBytes) return false;
    } else {
      requestUrl += "?" + text;
    }
  }

  std::unique_ptr<URLRequest> request = newRequest(player, requestUrl, 0);
  if (!request) return false;
  ScriptObject* target = nullptr;
  switch (method) {
    case kLoad:
      flags = kRequestIntoTarget | kRequestData;
      target = self;
      break;
    case kSendAndLoad:
      flags |= kRequestIntoTarget | kRequestData;
      target = atomObject(call.args[1]);
      break;
    default:
      if (call.argc < 2 || atomKind(call.args[1]) == kKindNull || atomKind(call.args[1]) == kKindUndefined)
        flags |= kRequestIntoTarget;
      else
        request->target = takeText(bridge.atomToCString(call.args[1]));
      break;
  }
  request->requestFlags = flags;
  request->postData = std::move(body);
  request->headers = headerText;
  if (target) {
    request->targetObject = LegacyLoadTarget::of(player, target);
    const int32_t version = player->contentVersion();
    target->setSlot(bridge.cstringToNameAtom("loaded", version), kFalseValue, kSlotHidden);
    target->setSlot(bridge.cstringToNameAtom("_bytesLoaded", version), intAtom(0), kSlotHidden);
    target->setSlot(bridge.cstringToNameAtom("_bytesTotal", version), kUndefinedValue, kSlotHidden);
  }
  const bool customHeaders = HttpHeaders(headerText.c_str(), 2).hasHeaders();
  if (!needsPermission && !customHeaders) {
    queueRequest(player, std::move(request));
    return true;
  }
  // The check holds the request until it answers; a refusal tells the target, a check dropped unanswered
  // deletes the request.
  auto held = std::make_shared<std::unique_ptr<URLRequest>>(std::move(request));
  checkLoadPermission(player->currentSecurityContext, url, headerText.c_str(),
                      [player, held](SecurityCheckRequest*, bool allowed) {
                        if (!*held) return;
                        if (allowed) {
                          queueRequest(player, std::move(*held));
                          return;
                        }
                        const std::shared_ptr<UrlTargetObject> target = (*held)->targetObject;
                        held->reset();
                        reportRefused(player, target);
                      });
  return true;
}

// The variables of URL-encoded text set on a legacy object, as strings.
class ObjectVariables final : public UrlVariableObject {
 public:
  explicit ObjectVariables(ScriptObject* object) : object_(object) {}
  bool isAlive() const override { return !object_->isDestroyed(); }
  void setVariable(const char* name, const char* value) override { object_->setVariable(name, value); }

 private:
  ScriptObject* object_;
};

void decode(LegacyBridge& bridge, NativeCallInfo& call) {
  if (call.argc < 1) {
    call.result = kFalseValue;
    return;
  }
  const uint32_t kind = atomKind(call.thisValue);
  if (kind != kKindObject && kind != kKindNull && kind != kKindUndefined)
    call.thisValue = objectAtom(bridge.toScriptObject(call.thisValue));
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (!self || !(isPlainObject(self) || self->kind == kObjectLoadVars)) return;
  const std::string text = takeText(bridge.atomToCString(call.args[0]));
  ObjectVariables variables(self);
  decodeUrlVariables(&variables, text.c_str(), call.player->useCodePage, call.player->contentVersion(), false,
                     false, nullptr, false, nullptr);
}

// ---- class 112

// A target of the loader as the request's target name (and the record's path or level); false when it
// names nothing the acting content may load into.
bool loaderTarget(LegacyBridge& bridge, NativeCallInfo& call, ScriptAtom value, URLRequest* request,
                  LoadListenerRecord* record) {
  CorePlayer* player = call.player;
  switch (atomKind(value)) {
    case kKindClip: {
      ScriptObject* clip = bridge.toScriptObject(value);
      SObject* node = clip ? clip->getDisplayObject() : nullptr;
      ScriptThread* t = node ? node->timeline() : nullptr;
      if (!t || t->displayNode != node) return false;
      const std::string dotted = player->getTargetPath(t, '.', 0);
      const bool caseSensitive = player->contentVersion() >= 7;
      if (parseLevelName(dotted.c_str(), false, caseSensitive) >= 0 && !mayAccessRootContext(player))
        return false;
      const std::string path = player->getTargetPath(t, '/', 0);
      request->target = path;
      if (record) record->targetPath = path;
      return true;
    }
    case kKindString:
    case kKindName: {
      std::string path = takeText(bridge.atomToCString(value));
      ScriptThread* from = call.target ? call.target->clipTimeline() : player->rootMovie();
      const uint32_t before = request->requestFlags;
      if (!player->resolveLevelPath(&path, from, &request->requestFlags)) return false;
      const bool levelName = (before & kRequestIntoTarget) && !(request->requestFlags & kRequestIntoTarget);
      if (levelName && !mayAccessRootContext(player)) return false;
      request->target = path;
      if (record) record->targetPath = path;
      return true;
    }
    case kKindInteger:
    case kKindNumber: {
      if (!mayAccessRootContext(player)) return false;
      const int32_t level = bridge.atomToInt(value);
      request->target = "_level" + std::to_string(level);
      if (record) record->level = level;
      return true;
    }
    default:
      return false;
  }
}

ScriptObject* loaderReceiver(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptObject* self = designatedObject(bridge, call.thisValue);
  return self && self->kind == kObjectMovieClipLoader ? self : nullptr;
}

void constructLoader(LegacyBridge& bridge, NativeCallInfo& call) {
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (!call.constructing || !isPlainObject(self)) return;
  self->kind = kObjectMovieClipLoader;
  ScriptObject* listeners = bridge.newArray(0);
  listeners->pushElement(objectAtom(self), 0);
  if (self->isDestroyed()) return;
  const int32_t version = call.player->contentVersion();
  self->setSlot(bridge.cstringToNameAtom("_listeners", version), objectAtom(listeners), kSlotHidden);
  if (call.player->securityContextVersion(self->getSecurityContext()) >= 9)
    self->setSlot(bridge.cstringToNameAtom("checkPolicyFile", version), kFalseValue, kSlotHidden);
}

bool loadClip(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  CorePlayer* player = call.player;
  if (call.argc < 2 || (atomKind(call.args[0]) != kKindString && atomKind(call.args[0]) != kKindName))
    return false;
  const std::string url = takeText(bridge.atomToCString(call.args[0]));
  if (isScriptUrl(url)) return false;
  std::unique_ptr<URLRequest> request = newRequest(player, url, kRequestIntoTarget);
  if (!request) return false;
  auto* record = new LoadListenerRecord(player->gc);
  request->loadListener = record;
  if (!loaderTarget(bridge, call, call.args[1], request.get(), record)) {
    request->releaseListener();
    return false;
  }
  record->setLoader(self);
  ScriptAtom check = kUndefinedValue;
  if (bridge.getPropertyByName(self, "checkPolicyFile", &check, 0, nullptr) && bridge.atomToBoolean(check)) {
    // The load goes ahead whatever the answer: what the loaded movie may read stays the policy files'.
    auto held = std::make_shared<std::unique_ptr<URLRequest>>(std::move(request));
    checkLoadPermission(player->currentSecurityContext, url, nullptr,
                        [player, held](SecurityCheckRequest*, bool) {
                          if (*held) queueRequest(player, std::move(*held));
                        });
    return true;
  }
  queueRequest(player, std::move(request));
  return true;
}

void progress(LegacyBridge& bridge, NativeCallInfo& call) {
  if (call.argc < 1) return;
  CorePlayer* player = call.player;
  ScriptObject* clip = nullptr;
  const ScriptAtom value = call.args[0];
  switch (atomKind(value)) {
    case kKindClip:
      clip = bridge.toScriptObject(value);
      break;
    case kKindString:
    case kKindName:
    case kKindInteger:
    case kKindNumber: {
      std::string path = atomKind(value) == kKindString || atomKind(value) == kKindName
                             ? takeText(bridge.atomToCString(value))
                             : "_level" + std::to_string(bridge.atomToInt(value));
      ScriptThread* start = call.target ? call.target->clipTimeline() : player->rootMovie();
      uint32_t flags = kRequestIntoTarget;
      if (!player->resolveLevelPath(&path, start, &flags)) break;
      ScriptObject* from = call.target ? call.target : bridge.host().movieObject(player->rootMovie());
      clip = from ? bridge.resolveTarget(from, path.c_str(), 0, nullptr) : nullptr;
      break;
    }
    default:
      return;
  }
  ScriptObject* result = bridge.createScriptObject();
  call.result = objectAtom(result);
  if (!clip || !clip->getDisplayObject()) return;
  const int32_t version = player->contentVersion();
  auto count = [&](bool total) { return bridge.numberToAtom(std::max(0.0, clipByteCount(clip, total))); };
  result->setSlot(bridge.cstringToNameAtom("bytesLoaded", version), count(false), 0);
  result->setSlot(bridge.cstringToNameAtom("bytesTotal", version), count(true), 0);
}

bool unloadClip(LegacyBridge& bridge, NativeCallInfo& call) {
  if (call.argc < 1) return false;
  std::unique_ptr<URLRequest> request = newRequest(call.player, std::string(), kRequestIntoTarget);
  if (!request || !loaderTarget(bridge, call, call.args[0], request.get(), nullptr)) return false;
  queueRequest(call.player, std::move(request));
  return true;
}

// ---- class 15

void resolvePermission(LegacyBridge& bridge, NativeCallInfo& call) {
  if (call.index != 0 || call.argc < 1) return;
  const uint32_t kind = atomKind(call.args[0]);
  if (kind != kKindString && kind != kKindName) return;
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  QZgc::GCObject* context = self ? self->getSecurityContext() : nullptr;
  if (!context) return;
  CorePlayer* player = call.player;
  const std::string url = takeText(bridge.atomToCString(call.args[0]));
  std::shared_ptr<WeakReceiver> receiver(new WeakReceiver(player->gc, self));
  checkLoadPermission(context, url, nullptr, [player, receiver, url](SecurityCheckRequest*, bool allowed) {
    ScriptObject* object = receiver->object();
    LegacyBridge* b = player->legacyBridge();
    if (!object || object->isDestroyed() || !b) return;
    CurrentContextScope scope(player, object->getSecurityContext());
    const ScriptAtom text = newTextValue(player, url.c_str());
    b->broadcastMessageByName(object, allowed ? "onResolveSuccess" : "onResolveFailure", &text, 1, false);
  });
}

}  // namespace

void legacyLoadVarsNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  stringifyObjectArgument(*bridge, call, 0);
  if (call.index == kSend) {
    stringifyObjectArgument(*bridge, call, 1);
    stringifyObjectArgument(*bridge, call, 2);
  }
  if (call.index == kSendAndLoad) stringifyObjectArgument(*bridge, call, 2);
  switch (call.index) {
    case kLoad:
    case kSend:
    case kSendAndLoad:
      call.result = boolAtom(loadOrSend(*bridge, call));
      return;
    case kDecode:
      decode(*bridge, call);
      return;
    default:
      return;
  }
}

void legacyMovieClipLoaderNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  if (call.index == kClipLoaderConstructor) {
    constructLoader(*bridge, call);
    return;
  }
  ScriptObject* self = loaderReceiver(*bridge, call);
  if (!self) return;
  switch (call.index) {
    case kClipLoaderLoad:
      call.result = boolAtom(loadClip(*bridge, call, self));
      return;
    case kClipLoaderProgress:
      progress(*bridge, call);
      return;
    case kClipLoaderUnload:
      call.result = boolAtom(unloadClip(*bridge, call));
      return;
    default:
      return;
  }
}

void legacyPermissionNative(NativeCallInfo& call) {
  if (LegacyBridge* bridge = callBridge(call)) resolvePermission(*bridge, call);
}

namespace {
const bool loadVarsRegistered = registerLegacyNativeClass(kLegacyLoadVarsClass, &legacyLoadVarsNative);
const bool clipLoaderRegistered =
    registerLegacyNativeClass(kLegacyMovieClipLoaderClass, &legacyMovieClipLoaderNative);
const bool permissionRegistered = registerLegacyNativeClass(kLegacyPermissionClass, &legacyPermissionNative);
}  // namespace

void checkLoadPermission(QZgc::GCObject* context, const std::string& url, const char* headerText,
                         SecurityCheckRequest::Callback answer) {
  SecurityContext* checked = SecurityContext::from(context);
  if (!checked) {
    answer(nullptr, false);
    return;
  }
  const UrlResolution resolved = resolveRequestUrl(url, checked->getRootUrlText());
  submitDataCheck(checked, isUsableUrl(resolved) ? std::string(resolved.url.c_str()) : url, 0, headerText,
                  std::move(answer));
}

}  // namespace coreplayer
