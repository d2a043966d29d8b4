// The natives of the script class Telemetry: the session clock, the connection state, the scripts' own
// metrics and spans, and the registration of their command handlers. Every one works through the player's
// telemetry and is silent without it.
#include <string>

#include "diag/telemetry/natives/script_commands.h"
#include "diag/telemetry/player/script_values.h"
#include "diag/telemetry/telemetry_session.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/binding_calls.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

namespace {

// "Invalid value for the argument": a metric or command name that is null or of the player's own
// (beginning with '.').
constexpr int32_t kReservedName = 2004;

coreplayer::CorePlayer* playerOf(korvex::ScriptObject* self) {
  return static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
}

diag::PlayerTelemetry* telemetryOf(korvex::ScriptObject* self) {
  coreplayer::CorePlayer* player = playerOf(self);
  return player ? dynamic_cast<diag::PlayerTelemetry*>(player->playerTelemetryObject()) : nullptr;
}

diag::TelemetrySession* sessionOf(korvex::ScriptObject* self) {
  coreplayer::CorePlayer* player = playerOf(self);
  return player ? dynamic_cast<diag::TelemetrySession*>(player->telemetryObject()) : nullptr;
}

// The name's UTF-8 text; ArgumentError 2004 for a null name or one of the player's own.
std::string checkedName(korvex::ScriptObject* self, korvex::String* name) {
  std::string text;
  if (name) {
    korvex::StringUtf8Buffer utf8(name);
    text.assign(utf8.c_str(), size_t(utf8.length()));
  }
  if (!name || (!text.empty() && text[0] == '.')) self->toplevel()->throwArgumentError(kReservedName);
  return text;
}

// The player's telemetry when script metrics go out now: the session is active and the root movie started
// the detailed metrics.
diag::PlayerTelemetry* sendingTelemetry(korvex::ScriptObject* self) {
  diag::PlayerTelemetry* telemetry = telemetryOf(self);
  if (!telemetry || !telemetry->session() || !telemetry->session()->active ||
      !telemetry->customMetricsActive())
    return nullptr;
  return telemetry;
}

// The effective security domain of a code's security context (the context itself when it has none).
const void* domainOf(QZgc::GCObject* context) {
  const coreplayer::SecurityContext* security = coreplayer::SecurityContext::from(context);
  return security ? static_cast<const void*>(security->getSecurityDomain(0)) : context;
}

diag::TlmValue telemetryValue(korvex::ScriptObject* self, korvex::Atom value) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  diag::ScriptValueSource source;
  source.toplevel = toplevel;
  source.movieClipClass = toplevel->platformClass(scripts_platform_ids::kClass_MovieClip);
  source.xmlDocumentClass = toplevel->platformClass(scripts_platform_ids::kClass_XMLDocument);
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(self->core());
  source.contentVersion = code ? int32_t(code->swfVersion()) : 0;
  return diag::convertToTelemetryValue(source, value, nullptr);
}

}  // namespace

double Telemetry_static_get_spanMarker(coreplayer::TelemetryClass* self) {
  diag::TelemetrySession* session = sessionOf(self);
  return session && session->active ? double(session->now()) : 0.0;
}

bool Telemetry_static_get_connected(coreplayer::TelemetryClass* self) {
  diag::TelemetrySession* session = sessionOf(self);
  return session && session->transport() && session->transport()->isConnected();
}

void Telemetry_static_sendMetric(coreplayer::TelemetryClass* self, korvex::String* metric,
                                 korvex::Atom value) {
  diag::PlayerTelemetry* telemetry = sendingTelemetry(self);
  if (!telemetry) return;
  std::string name = checkedName(self, metric);
  telemetry->sendScriptMetric(name.c_str(), telemetryValue(self, value));
}

void Telemetry_static_sendSpanMetric(coreplayer::TelemetryClass* self, korvex::String* metric,
                                     double startSpanMarker, korvex::Atom value) {
  diag::PlayerTelemetry* telemetry = sendingTelemetry(self);
  if (!telemetry) return;
  std::string name = checkedName(self, metric);
  // The marker as an unsigned 64-bit count of microseconds, truncated.
  uint64_t start = startSpanMarker > 0 && startSpanMarker < 1.8e19 ? uint64_t(startSpanMarker) : 0;
  telemetry->sendScriptSpan(name.c_str(), start, telemetryValue(self, value));
}

bool Telemetry_static_registerCommandHandler(coreplayer::TelemetryClass* self, korvex::String* commandName,
                                             korvex::FunctionObject* handler) {
  diag::PlayerTelemetry* telemetry = telemetryOf(self);
  if (!handler || !telemetry) return false;
  // Script code hands only a Function or null (the argument is coerced first); a native caller may hand
  // any object, and what is no Function is refused.
  auto* function = reinterpret_cast<korvex::ScriptObject*>(handler);
  if (!korvex::isFunctionObject(self->core(), function)) return false;
  std::string name = checkedName(self, commandName);
  diag::ScriptCommands* commands = diag::ScriptCommands::of(telemetry, true);
  if (commands->has(name)) return false;
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  commands->add(name, function, toplevel->currentSecurityContextOrThrow());
  return true;
}

bool Telemetry_static_unregisterCommandHandler(coreplayer::TelemetryClass* self,
                                               korvex::String* commandName) {
  diag::PlayerTelemetry* telemetry = telemetryOf(self);
  diag::ScriptCommands* commands = diag::ScriptCommands::of(telemetry, false);
  if (!commandName || !commands) return true;
  korvex::StringUtf8Buffer utf8(commandName);
  std::string name(utf8.c_str(), size_t(utf8.length()));
  if (!commands->has(name)) return true;
  // Only code of the registering code's security domain takes a handler away.
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  if (domainOf(commands->securityContextOf(name)) != domainOf(toplevel->currentSecurityContextOrThrow()))
    return false;
  commands->remove(name);
  return true;
}

}  // namespace scripts_platform::natives
