// Class 14, the external interface of legacy content: the host helper script sent once, registering a
// callback in the player's registry, host evaluation and call-out (no answer on this platform, whose host
// has no script engine), and the XML and host-script text helpers. Object arguments of the text operations
// are their string conversions first; an empty text result is null for content of version 8 and earlier.
#include "legacy/natives/native_call.h"
#include "legacy/xml/external_interface.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyExternalInterfaceClass = 14;

enum ExternalInterfaceMethod : uint64_t {
  kSendHelperScript = 0,
  kObjectId = 1,
  kAddCallback = 2,
  kEvaluate = 3,
  kCallOut = 4,
  kEscapeXml = 5,
  kUnescapeXml = 6,
  kQuoteForScript = 7,
  kAvailable = 8,
  kNetworkingMode = 100,
};

ScriptAtom textResult(LegacyBridge& bridge, CorePlayer* player, const std::string& text) {
  if (text.empty() && player->contentVersion() <= 8) return kNullValue;
  return newTextValue(player, text.c_str());
}

bool addCallback(LegacyBridge& bridge, NativeCallInfo& call) {
  CorePlayer* player = call.player;
  if (call.argc < 2) return false;
  ScriptPlayer* movie = call.target ? call.target->clipMovie() : player->rootMovie();
  QZgc::GCObject* context = movie ? player->movieSecurityContext(movie) : nullptr;
  if (!player->allowsScriptAccess(context, 0)) return false;
  ScriptObject* closure = atomKind(call.args[1]) == kKindObject ? atomObject(call.args[1]) : nullptr;
  if (!closure) return false;
  std::string name = argumentText(bridge, call, 0);
  if (name.empty()) return false;
  return externalInterfaceRegistry(player).registerCallback(
      std::make_unique<LegacyExternalCallback>(player, std::move(name), context, closure, movie));
}

void legacyExternalInterfaceNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  CorePlayer* player = call.player;
  if (call.index >= kAddCallback && call.index <= kQuoteForScript && call.argc > 0)
    bridge->objectToNameAtom(callArguments(call));
  switch (call.index) {
    case kSendHelperScript:
      externalInterfaceRegistry(player).initialised = true;  // the host has no page to send it to
      break;
    case kObjectId:
      call.result = kNullValue;
      break;
    case kAddCallback:
      call.result = boolAtom(addCallback(*bridge, call));
      break;
    case kEvaluate:
    case kCallOut:
      call.result = kNullValue;  // the host answers nothing
      break;
    case kEscapeXml:
      call.result = textResult(*bridge, player, escapeExternalXml(argumentText(*bridge, call, 0)));
      break;
    case kUnescapeXml:
      call.result = textResult(*bridge, player, unescapeExternalXml(argumentText(*bridge, call, 0)));
      break;
    case kQuoteForScript:
      call.result = textResult(*bridge, player, quoteForHostScript(argumentText(*bridge, call, 0)));
      break;
    case kAvailable:
    case kNetworkingMode:
      call.result = kFalseValue;
      break;
    default:
      break;
  }
}

const bool externalInterfaceRegistered =
    registerLegacyNativeClass(kLegacyExternalInterfaceClass, &legacyExternalInterfaceNative);

}  // namespace

}  // namespace coreplayer
