// The commands a stream of a server connection sends on its data flow: the name, the transaction id (0, or
// the connection's counter for a call that wants an answer), null and the arguments, in the connection's
// object encoding (type 20, or 17 with a leading zero byte for encoding 3).
#include <memory>

#include "media/video/stream/net_stream_core.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

bool NetStreamCore::sendCommand(const NativeCallInfo& call) {
  // The call's values: the stream object, the name, the responder, then the command's own.
  if (!connection_ || connection_->nullConnection || call.argc < 2 || !atomString(call.args[1])) return false;
  std::unique_ptr<LegacyAmf0Serializer> writer = connection_->valueWriter();
  if (!writer) return false;
  writer->writeValue(call.args[1], false);
  ScriptObject* responder = call.argc > 2 ? atomObject(call.args[2]) : nullptr;
  const int32_t id = responder ? connection_->registerCall(responder) : 0;
  writer->writeValue(numberAtom(player_->gc, id), false);
  writer->writeValue(kNullValue, false);
  for (int32_t i = 3; i < call.argc; i++) writer->writeValue(call.args[i], false);
  connection_->sendCommand(writer->stream, flows[kData].queue.get());
  return true;
}

}  // namespace coreplayer
