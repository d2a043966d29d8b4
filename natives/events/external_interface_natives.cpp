// The static natives of ExternalInterface: the permission checks, the player's callback registry (shared
// with legacy content, legacy/xml/external_interface.h), the hand-over of script text and requests to the
// container host (external_interface_host.h), the quoting of strings for the host's script, and the names
// that the script half marshals of an object. Without a container, evaluations and calls answer null once
// their checks have passed.
#include "natives/events/external_interface_host.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "diag/telemetry.h"
#include "legacy/xml/external_interface.h"
#include "natives/events/event_dispatch.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "player/core/avm/held_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"
#include "vm/core/traits.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

// "Security sandbox violation: %1 cannot overwrite an ExternalInterface callback added by %2."
constexpr int32_t kCallbackOverwriteRefused = 2059;
// "Security sandbox violation: ExternalInterface caller %1 cannot access %2."
constexpr int32_t kContainerAccessRefused = 2060;
// Content above this version gets the full escapes of a host-script string literal.
constexpr int32_t kLastLooseQuotingVersion = 24;

ExternalInterfaceHost platformHost;
ExternalInterfaceHost* installedHost = nullptr;

// The host's support functions, evaluated once per registry: the script half's calls are wrapped in
// "__vexil__toXML(...)", and the container's answers come back in the same XML value format.
constexpr const char kSupportScript[] =
    "function __vexil__arrayToXML(obj) { var s = \"<array>\"; for (var i = 0; i < obj.length; i++) "
    "{ s += \"<property id=\\\"\" + i + \"\\\">\" + __vexil__toXML(obj[i]) + \"</property>\"; } "
    "return s + \"</array>\"; }\n"
    "function __vexil__argumentsToXML(obj, index) { var s = \"<arguments>\"; "
    "for (var i = index; i < obj.length; i++) { s += __vexil__toXML(obj[i]); } return s + \"</arguments>\"; "
    "}\n"
    "function __vexil__objectToXML(obj) { var s = \"<object>\"; for (var prop in obj) "
    "{ s += \"<property id=\\\"\" + prop + \"\\\">\" + __vexil__toXML(obj[prop]) + \"</property>\"; } "
    "return s + \"</object>\"; }\n"
    "function __vexil__escapeXML(s) { return s.replace(/&/g, \"&amp;\").replace(/</g, \"&lt;\")"
    ".replace(/>/g, \"&gt;\").replace(/\"/g, \"&quot;\").replace(/'/g, \"&apos;\"); }\n"
    "function __vexil__toXML(value) { var type = typeof(value); "
    "if (type == \"string\") { return \"<string>\" + __vexil__escapeXML(value) + \"</string>\"; } "
    "else if (type == \"undefined\") { return \"<undefined/>\"; } "
    "else if (type == \"number\") { return \"<number>\" + value + \"</number>\"; } "
    "else if (value == null) { return \"<null/>\"; } "
    "else if (type == \"boolean\") { return value ? \"<true/>\" : \"<false/>\"; } "
    "else if (value instanceof Date) { return \"<date>\" + value.getTime() + \"</date>\"; } "
    "else if (value instanceof Array) { return __vexil__arrayToXML(value); } "
    "else if (type == \"object\") { return __vexil__objectToXML(value); } "
    "else { return \"<null/>\"; } }\n";

std::string utf8Of(korvex::String* text) {
  korvex::StringUtf8Buffer utf8(text);
  return std::string(utf8.c_str(), size_t(utf8.length()));
}

korvex::String* newText(korvex::AvmCore* core, const std::string& text) {
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// The caller's context (SecurityError 2000 without running code); null for a context the security table
// did not make, which no page lets in.
SecurityContext* callerContext(korvex::ScriptObject* self) {
  auto* top = static_cast<PlayerToplevel*>(self->toplevel());
  return dynamic_cast<SecurityContext*>(top->currentSecurityContextOrThrow());
}

// The check that an evaluation hands the host: may the caller script the page that hosts the player? With
// `raising`, a refusal is SecurityError 2060 naming the caller and the page.
ExternalInterfaceHost::PermissionCheck containerCheck(korvex::ScriptObject* self, SecurityContext* context,
                                                      bool raising) {
  return [self, context, raising] {
    CorePlayer* player = playerCoreOf(self)->player();
    if (!player) return false;
    const std::shared_ptr<UrlSecurityContext> view =
        context ? SecurityContextUrlView::create(player->gc, context) : nullptr;
    if (view && player->allowPageAccess(view.get(), 0)) return true;
    if (!raising) return false;
    std::shared_ptr<UrlSecurityContext> page;
    const std::string pageUrl =
        player->pageSecurityContext(0, &page) == 0 && page ? page->url() : std::string("<unknown>");
    korvex::AvmCore* core = self->core();
    self->toplevel()->throwError(korvex::kSecurityErrorClass, kContainerAccessRefused,
                                 core->newStringUTF8Cstr(context ? context->getUrlText() : ""),
                                 core->newStringUTF8Cstr(pageUrl.c_str()));
  };
}

// The text between double quotes for the host's script. Content above version 24 escapes every control
// character, the quote, "/" and the backslash; older content only the line ends and the quote (`loose`), or
// nothing at all (`bare`, an error's text).
std::string quoteForContainer(const std::string& text, int32_t contentVersion, bool bare) {
  std::string out = "\"";
  const bool strict = contentVersion > kLastLooseQuotingVersion;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!strict) {
      if (!bare && c == '\n')
        out += "\\n";
      else if (!bare && c == '\r')
        out += "\\r";
      else if (!bare && c == '"')
        out += "\\\"";
      else
        out.push_back(c);
      continue;
    }
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '/':
        out += "\\/";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (u < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(u));
          out += escape;
        } else {
          out.push_back(c);  // a UTF-8 byte of any other character
        }
    }
  }
  out.push_back('"');
  return out;
}

int32_t contentVersionOf(korvex::ScriptObject* self) {
  CorePlayer* player = playerCoreOf(self)->player();
  return player ? player->contentVersion() : 0;
}

bool onPrimaryPlayer(korvex::ScriptObject* self) {
  CorePlayer* player = playerCoreOf(self)->player();
  return player && player->isRootPlayer();
}

}  // namespace

ScriptExternalCallback::ScriptExternalCallback(CorePlayer* player, std::string name, SecurityContext* context,
                                               korvex::ScriptObject* closure, bool hasNullCallback)
    : ExternalCallback(std::move(name), context),
      player_(player),
      closure_(closure),
      held_(std::make_unique<HeldObject>(closure)),
      hasNullCallback_(hasNullCallback) {}

ScriptExternalCallback::~ScriptExternalCallback() = default;

std::string ScriptExternalCallback::invoke(const std::string& request) {
  korvex::AvmCore* core = closure_->core();
  TelemetrySpanScope span(".as.externalinterfacecallback", player_->telemetryObject());
  korvex::Atom argv[3] = {korvex::kNullObjectAtom, newText(core, request)->toAtom(), korvex::kNullObjectAtom};
  const korvex::Atom result = closure_->call(2, argv);
  if (!korvex::isString(result)) return {};
  return utf8Of(core->atomToString(result));
}

ExternalInterfaceHost& externalInterfaceHost() {
  return installedHost ? *installedHost : platformHost;
}

void setExternalInterfaceHostForTesting(ExternalInterfaceHost* host) {
  installedHost = host;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::externalInterfaceHost;

bool ExternalInterface_static_get_available(coreplayer::ExternalInterfaceClass* self) {
  return coreplayer::onPrimaryPlayer(self) && externalInterfaceHost().available();
}

bool ExternalInterface_static_private_get_activeX(coreplayer::ExternalInterfaceClass*) {
  return externalInterfaceHost().activeX();
}

korvex::String* ExternalInterface_static_get_objectID(coreplayer::ExternalInterfaceClass* self) {
  if (!coreplayer::onPrimaryPlayer(self)) return nullptr;
  const std::optional<std::string> id = externalInterfaceHost().objectId();
  return id ? coreplayer::newText(self->core(), *id) : nullptr;
}

void ExternalInterface_static_private__initJS(coreplayer::ExternalInterfaceClass* self) {
  coreplayer::SecurityContext* context = coreplayer::callerContext(self);
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(self)->player();
  if (!player) return;
  coreplayer::ExternalInterfaceRegistry& registry = coreplayer::externalInterfaceRegistry(player);
  if (registry.initialised) return;
  externalInterfaceHost().evaluate(coreplayer::kSupportScript,
                                   coreplayer::containerCheck(self, context, true));
  registry.initialised = true;
}

korvex::ArrayObject* ExternalInterface_static_private__getPropNames(coreplayer::ExternalInterfaceClass* self,
                                                                    Atom value) {
  korvex::ArrayObject* names = korvex::ArrayClass::of(self->toplevel())->newArray(0);
  if (!korvex::isObject(value) || korvex::isNull(value)) return names;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
  korvex::AvmCore* core = self->core();
  for (korvex::Traits* t = object->traits(); t; t = t->base()) {
    korvex::TraitsBindings* tb = t->getTraitsBindings();
    korvex::MultinameBindingTable* table = tb ? tb->table() : nullptr;
    if (!table) continue;
    for (uint32_t n = table->nextIndex(0); n; n = table->nextIndex(n)) {
      const korvex::MultinameQuad& q = table->at(n - 1);
      if (!q.name || !q.ns || !q.ns->isPublic()) continue;
      const korvex::BindingKind kind = korvex::bindingKind(q.value);
      if (kind == korvex::kBindVar || kind == korvex::kBindConst || kind == korvex::kBindGet ||
          kind == korvex::kBindGetSet)
        names->push(core->internString(q.name)->toAtom());
    }
  }
  if (!object->traits()->isDynamic()) return names;
  for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
    const Atom v = object->nextValue(i);
    const bool function = korvex::isObject(v) && !korvex::isNull(v) &&
                          korvex::AvmCore::istype(v, self->toplevel()->functionClass()->ivtable()->traits());
    if (!function) names->push(object->nextName(i));
  }
  return names;
}

void ExternalInterface_static_private__addCallback(coreplayer::ExternalInterfaceClass* self,
                                                   korvex::String* name, korvex::FunctionObject* wrapper,
                                                   bool wasNull) {
  using namespace coreplayer;
  SecurityContext* context = callerContext(self);
  if (!name) self->toplevel()->throwNullArgumentError("name");
  CorePlayer* player = playerCoreOf(self)->player();
  if (!player || !wrapper) return;
  auto record = std::make_unique<ScriptExternalCallback>(
      player, utf8Of(name), context, reinterpret_cast<korvex::ScriptObject*>(wrapper), wasNull);
  const ScriptExternalCallback& added = *record;
  QZgc::GCObject* heldBy = nullptr;
  if (externalInterfaceRegistry(player).registerCallback(std::move(record), &heldBy)) {
    externalInterfaceHost().callbackAdded(added);
    return;
  }
  auto* holder = dynamic_cast<SecurityContext*>(heldBy);
  korvex::AvmCore* core = self->core();
  self->toplevel()->throwError(korvex::kSecurityErrorClass, kCallbackOverwriteRefused,
                               core->newStringUTF8Cstr(context ? context->getUrlText() : ""),
                               core->newStringUTF8Cstr(holder ? holder->getUrlText() : ""));
}

korvex::String* ExternalInterface_static_private__evalJS(coreplayer::ExternalInterfaceClass* self,
                                                         korvex::String* expression) {
  using namespace coreplayer;
  SecurityContext* context = callerContext(self);
  CorePlayer* player = playerCoreOf(self)->player();
  if (!player || player->shuttingDown) return nullptr;
  if (!expression) self->toplevel()->throwNullArgumentError("expression");
  const std::optional<std::string> answer =
      externalInterfaceHost().evaluate(utf8Of(expression), containerCheck(self, context, true));
  return answer ? newText(self->core(), *answer) : nullptr;
}

korvex::String* ExternalInterface_static_private__callOut(coreplayer::ExternalInterfaceClass* self,
                                                          korvex::String* request) {
  using namespace coreplayer;
  SecurityContext* context = callerContext(self);
  if (!request) self->toplevel()->throwNullArgumentError("request");
  if (request->length() == 0) return nullptr;
  const std::optional<std::string> answer =
      externalInterfaceHost().callOut(utf8Of(request), containerCheck(self, context, false));
  return answer ? newText(self->core(), *answer) : nullptr;
}

korvex::String* ExternalInterface_static_private__quotedStringFromString(
    coreplayer::ExternalInterfaceClass* self, korvex::String* text) {
  if (!text) self->toplevel()->throwNullArgumentError("string");
  return coreplayer::newText(
      self->core(),
      coreplayer::quoteForContainer(coreplayer::utf8Of(text), coreplayer::contentVersionOf(self), false));
}

korvex::String* ExternalInterface_static_private__quotedStringFromError(
    coreplayer::ExternalInterfaceClass* self, korvex::ErrorObject* error) {
  if (!error) self->toplevel()->throwNullArgumentError("error");
  korvex::String* text = self->core()->atomToString(reinterpret_cast<korvex::ScriptObject*>(error)->toAtom());
  return coreplayer::newText(
      self->core(),
      coreplayer::quoteForContainer(coreplayer::utf8Of(text), coreplayer::contentVersionOf(self), true));
}

}  // namespace scripts_platform::natives
