// The rules of a stream's data messages that do not depend on the script side: the handler names a data
// message may never call, the play-complete message held back until the stream ends, and what onMetaData
// tells the stream of its video.
#pragma once

#include <string_view>

#include "net/rtmp/rtmp_message.h"

namespace coreplayer {

class NetStreamCore;

// The stream's own command names: a data message of one of them reaches neither the client nor the
// NetDataEvent listeners.
bool isReservedHandlerName(std::string_view name);
// The message's data hold both "onPlayStatus" and "NetStream.Play.Complete".
bool isPlayCompleteMessage(const RtmpMessage& message);
// onMetaData's width and height fill the stream's video size while it is still 0 (a negative one clears
// both); its frame rate is kept.
void applyMetaData(NetStreamCore& stream, double width, double height, double frameRate);

}  // namespace coreplayer
