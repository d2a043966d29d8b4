// The commands a stream of a server connection sends on its data flow: the name, the transaction id (0, or
// the connection's counter for a call that wants an answer), null and the arguments, in the connection's
// object encoding (type 20, or 17 with a leading zero byte for encoding 3); and the commands that arrive for
// it: replies to its calls, the server's statuses, and calls of the client's handlers.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "media/video/stream/data_dispatch.h"
#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/stream_controller.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/rtmp/rtmp_protocol.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "vm/core/number_conversion.h"

namespace coreplayer {

bool NetStreamCore::sendCommand(const NativeCallInfo& call) {
  // The call's values: the stream object, the name, the responder, then the command's own.
  if (call.argc < 2 || !atomString(call.args[1])) return false;
  ScriptObject* responder = call.argc > 2 ? atomObject(call.args[2]) : nullptr;
  return writeCommand(call.args[1], responder, call.args + 3, std::max(0, call.argc - 3), false);
}

bool NetStreamCore::sendOwnCommand(const char* name, std::initializer_list<ScriptAtom> values,
                                   bool commandChannel) {
  if (!player_ || !player_->legacyBridge()) return false;
  const ScriptAtom nameAtom = player_->legacyBridge()->cstringToNameAtom(name, 10);
  return writeCommand(nameAtom, nullptr, values.begin(), int32_t(values.size()), commandChannel);
}

bool NetStreamCore::writeCommand(ScriptAtom name, ScriptObject* responder, const ScriptAtom* values,
                                 int32_t count, bool commandChannel) {
  if (!connection_ || connection_->nullConnection) return false;
  // A direct publisher has no one to send its calls to.
  if (directPublisher) return true;
  std::unique_ptr<LegacyAmf0Serializer> writer = connection_->valueWriter();
  if (!writer) return false;
  writer->writeValue(name, false);
  const int32_t id = responder ? connection_->registerCall(responder) : 0;
  writer->writeValue(numberAtom(player_->gc, id), false);
  writer->writeValue(kNullValue, false);
  for (int32_t i = 0; i < count; i++) writer->writeValue(values[i], false);
  connection_->sendCommand(writer->stream, commandChannel ? nullptr : flows[kData].queue.get());
  return true;
}

std::string textValue(LegacyBridge& bridge, ScriptAtom value) {
  if (!atomString(value)) return {};
  char* text = bridge.atomToCString(value);
  std::string out = text ? text : "";
  if (text) QZgc::systemFree(text);
  return out;
}

ScriptAtom propertyValue(LegacyBridge& bridge, ScriptObject* object, const char* name) {
  ScriptAtom value = kUndefinedValue;
  if (!bridge.getPropertyByName(object, name, &value, 0, nullptr)) return kUndefinedValue;
  return plainAtom(value);
}

bool isNumberValue(ScriptAtom value) {
  const uint32_t kind = atomKind(value);
  return kind == kKindInteger || kind == kKindNumber;
}

namespace {

// The names a subscriber peer sends its publisher: a direct publisher's, which this stream is not.
bool isSubscriberCommand(const std::string& name) {
  for (const char* n : {"receiveAudio", "receiveVideo", "closeStream", "pause", "pauseRaw", "play"})
    if (name == n) return true;
  return false;
}

}  // namespace

void NetStreamCore::runQueuedCommand(std::unique_ptr<RtmpMessage> message) {
  if (!connection_ || !message || !player_) return;
  // Type 17 belongs to a stream of encoding 3 (its zero byte is checked by the reading).
  if (message->type() == rtmp::kCommandAmf3 && connection_->ownerEncoding() < 3) return;
  LegacyBridge& bridge = *player_->legacyBridge();
  NetConnection::CommandValues command(bridge.actionStack());
  connection_->readCommand(*message, &command);
  const std::vector<ScriptAtom>& values = command.values;
  if (values.size() < 3 || !atomString(values[0])) return;
  const std::string name = textValue(bridge, values[0]);
  const uint32_t idKind = atomKind(values[1]);
  const int32_t id = idKind == kKindInteger || idKind == kKindNumber
                         ? korvex::doubleToInt32(bridge.toNumber(values[1], false))
                         : 0;
  const ScriptAtom info = values.size() > 3 ? plainAtom(values[3]) : kUndefinedValue;
  if (name == "_result" || name == "_error") {
    // A reply nobody waits for is dropped.
    ScriptObject* responder = connection_->takeResponder(id);
    if (!responder) return;
    const bool ran = connection_->deliverToResponder(responder, name == "_result", info);
    if (!ran && name == "_error" && atomObject(info)) raiseStatusInfo(atomObject(info));
    return;
  }
  if (name == "onStatus") {
    if (ScriptObject* object = atomObject(info)) serverStatus(object);
    return;
  }
  // A stream serving a subscribing peer takes the peer's commands.
  if (servesPeer() && runSubscriberCommand(name, values)) return;
  // The stream's own command names never reach the client, whoever sends them, and neither do the commands
  // a subscriber sends a direct publisher.
  ScriptAtom result = kUndefinedValue;
  const bool ran = !isReservedHandlerName(name) && !isSubscriberCommand(name) &&
                   name.find('/') == std::string::npos &&
                   callClientHandler(name, values.data() + 3, int32_t(values.size()) - 3, &result);
  if (id != 0 && connection_) connection_->answerCall(id, ran, result, flows[kData].queue.get());
}

void NetStreamCore::serverStatus(ScriptObject* info) {
  LegacyBridge& bridge = *player_->legacyBridge();
  const std::string code = textValue(bridge, propertyValue(bridge, info, "code"));
  bool recorded;
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    recorded = playbackBuffer.recordedStream;
  }
  const bool buffered = playbackBuffer.bufferTime() != 0 && recorded && !loader_;
  // The answers to the stream's own pauses of a buffered recording are its own business.
  if (code == "NetStream.Pause.Notify" && buffered && pendingPauseCommands > 0) {
    pendingPauseCommands--;
    return;
  }
  if (code == "NetStream.Unpause.Notify" && buffered) return;
  if (code == "NetStream.Play.Start") {
    playStarted = true;
    stopped = false;
  } else if (code == "NetStream.Play.Stop" && playStarted) {
    stopped = true;
  }
  if (code == "NetStream.Play.Transition") {
    switchPending = false;
    switchPoint = -1;
  }
  if (code == "NetStream.Play.Start" || code == "NetStream.Play.Transition") {
    const ScriptAtom details = propertyValue(bridge, info, "details");
    if (atomString(details)) streamName = textValue(bridge, details);
  }
  NetConnection* nc = connection_;
  raiseStatusInfo(info);
  // The handler may have let the stream go with its connection.
  if (code == "NetStream.Publish.BadName" && nc && nc->streams().contains(this)) close(0);
}

bool NetStreamCore::raiseStatusInfo(ScriptObject* info) {
  if (!scriptHandle || !player_) return false;
  busy = true;
  const bool answer =
      postLegacyStatus(player_, scriptHandle, nullptr, nullptr, nullptr, info, false, nullptr, connection_);
  busy = false;
  return answer;
}

bool NetStreamCore::callClientHandler(const std::string& name, const ScriptAtom* args, int32_t argc,
                                      ScriptAtom* result) {
  if (!scriptHandle || !player_) return false;
  return callLegacyMethod(*player_->legacyBridge(), scriptHandle, name, args, argc, result);
}

}  // namespace coreplayer
