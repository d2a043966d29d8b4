// A VP6 decoder context owned by a test, for driving the decoder's stages one by one.
#pragma once

#include <memory>

#include "media/codecs/vp6/vp6_context.h"

namespace testvp6 {

struct ContextDeleter {
  void operator()(coreplayer::vcodec::vp6::VP6DecoderContext* c) const {
    coreplayer::vcodec::vp6::vp6ContextDestroy(c);
  }
};
using ContextPtr = std::unique_ptr<coreplayer::vcodec::vp6::VP6DecoderContext, ContextDeleter>;

inline ContextPtr newContext(int width = 0, int height = 0) {
  return ContextPtr(coreplayer::vcodec::vp6::vp6ContextCreate(width, height));
}

}  // namespace testvp6
