#include "media/video/stream/data_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "media/video/stream/net_stream_core.h"

namespace coreplayer {

namespace {

constexpr std::string_view kReservedNames[] = {
    "publish",       "play",        "receiveAudio",  "receiveVideo",  "pause",       "seek",
    "close",         "attachAudio", "attachVideo",   "send",          "call",        "onStatus",
    "setBufferTime", "play2",       "getBufferInfo", "onPeerConnect", "appendBytes", "appendBytesAction"};

bool contains(const RtmpMessage& message, std::string_view text) {
  const auto* begin = reinterpret_cast<const char*>(message.payload());
  const std::string_view data(begin, message.length());
  return data.find(text) != std::string_view::npos;
}

int32_t wholeOrZero(double v) {
  if (!std::isfinite(v)) return 0;
  return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

bool isReservedHandlerName(std::string_view name) {
  return std::find(std::begin(kReservedNames), std::end(kReservedNames), name) != std::end(kReservedNames);
}

bool isPlayCompleteMessage(const RtmpMessage& message) {
  return contains(message, "onPlayStatus") && contains(message, "NetStream.Play.Complete");
}

void applyMetaData(NetStreamCore& stream, double width, double height, double frameRate) {
  const int32_t w = wholeOrZero(width);
  const int32_t h = wholeOrZero(height);
  if (stream.videoWidth == 0) stream.videoWidth = uint32_t(std::max(w, 0));
  if (stream.videoHeight == 0) stream.videoHeight = uint32_t(std::max(h, 0));
  if (w < 0 || h < 0) {
    stream.videoWidth = 0;
    stream.videoHeight = 0;
  }
  if (std::isfinite(frameRate)) stream.frameRate = frameRate;
}

}  // namespace coreplayer
