// The telemetry commands: the command map, the dispatcher with its "Invalid method" reply, and the six
// built-in commands with their parameter checks and replies.
#include <cstring>

#include "diag/telemetry/telemetry_session.h"
#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_request.h"

namespace diag {

namespace {

const char* const kBuiltinCommands[] = {".metric.enable",    ".metric.disable",   ".metric.isEnabled",
                                        ".bufferLength.get", ".bufferLength.set", ".spanThreshold.set"};

// The first dense value of the params when it carries `marker`, positioned for reading; null otherwise.
TlmMemoryStream* firstParam(TlmRequest* request, uint8_t marker) {
  TlmArray* params = request->params();
  if (!params || params->denseCount() == 0) return nullptr;
  TlmMemoryStream& dense = params->dense();
  dense.clearError();
  dense.setReadPosition(0);
  uint8_t m;
  if (!dense.peekMarker(&m) || m != marker) return nullptr;
  return &dense;
}

}  // namespace

void replyTelemetryError(TelemetryRequestEnvelope& envelope, int32_t code, const char* message) {
  if (!envelope.request->hasId()) return;
  TlmErrorRecord error(code, message);
  TlmResponseRecord response(TlmRecordValue::none(), &error, envelope.request->id());
  envelope.responder->respond(response);
}

void replyTelemetryResult(TelemetryRequestEnvelope& envelope, TlmRecordValue result) {
  if (!envelope.request->hasId()) return;
  TlmResponseRecord response(result, nullptr, envelope.request->id());
  envelope.responder->respond(response);
}

bool registerTelemetryCommand(TelemetrySession& session, const char* name, TelemetryCommandHandler* handler) {
  uintptr_t existing;
  if (!name || session.commandHandlers().lookupString(name, &existing)) return false;
  return session.commandHandlers().insertString(coreplayer::duplicateString(name),
                                                reinterpret_cast<uintptr_t>(handler));
}

void unregisterTelemetryCommand(TelemetrySession& session, const char* name) {
  if (name) session.commandHandlers().removeString(name);
}

void registerTelemetryCommands(TelemetrySession& session) {
  for (const char* name : kBuiltinCommands) registerTelemetryCommand(session, name, &session);
}

void dispatchTelemetryRequest(TelemetrySession& session, TelemetryRequestEnvelope& envelope) {
  const char* method = envelope.request->method();
  uintptr_t handler = 0;
  if (method && session.commandHandlers().lookupString(method, &handler) &&
      reinterpret_cast<TelemetryCommandHandler*>(handler)->handle(envelope)) {
    return;
  }
  replyTelemetryError(envelope, -2, "Invalid method");
}

bool TelemetrySession::handleBuiltinCommand(TelemetryRequestEnvelope& envelope) {
  const char* method = envelope.request->method();
  if (!method) return false;
  int which = -1;
  for (int i = 0; i < 6; i++) {
    if (std::strcmp(method, kBuiltinCommands[i]) == 0) which = i;
  }
  if (which < 0) return false;
  if (which == 3) {
    replyTelemetryResult(envelope, TlmRecordValue::uint32(getBufferLength()));
    return true;
  }
  if (which <= 2) {
    TlmMemoryStream* param = firstParam(envelope.request, kTlmString);
    char* name = nullptr;
    if (!param || !param->readString(&name) || !name) {
      tlmFree(name);
      replyTelemetryError(envelope, -3, "Invalid parameters");
      return true;
    }
    bool answer = true;
    if (which == 2) {
      answer = isMetricEnabled(name, false);
    } else {
      setMetricEnabled(name, which == 0);
    }
    tlmFree(name);
    replyTelemetryResult(envelope, TlmRecordValue::boolean(answer));
    return true;
  }
  TlmMemoryStream* param = firstParam(envelope.request, kTlmInteger);
  uint32_t value = 0;
  if (!param || !param->readUint(&value)) {
    replyTelemetryError(envelope, -3, "Invalid parameters");
    return true;
  }
  if (which == 4) {
    setBufferLength(static_cast<int32_t>(value));
  } else {
    spanThreshold_ = value;
  }
  replyTelemetryResult(envelope, TlmRecordValue::boolean(true));
  return true;
}

}  // namespace diag
