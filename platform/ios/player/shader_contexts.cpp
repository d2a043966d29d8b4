#include "platform/ios/player/shader_contexts.h"

#include <cstdlib>
#include <cstring>

namespace ios {

namespace {

// The fixed state every context starts from, made once.
const unsigned char* prototypeContext() {
  static const auto* prototype = [] {
    auto* bytes = new unsigned char[ShaderContext::kFixedBytes]();
    return bytes;
  }();
  return prototype;
}

}  // namespace

size_t ShaderContextPool::contextBytes(int32_t registerCount) {
  return (static_cast<size_t>(registerCount) + 1) * 16 + ShaderContext::kFixedBytes;
}

ShaderContextPool::ShaderContextPool(int32_t registerCount, bool threaded) {
  if (registerCount < 0) return;
  const size_t bytes = contextBytes(registerCount);
  const int32_t count = threaded ? ShaderContext::kThreadedCount : 1;
  const unsigned char* prototype = prototypeContext();
  for (int32_t i = 0; i < count; i++) {
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded =
        (bytes + ShaderContext::kAlignment - 1) / ShaderContext::kAlignment * ShaderContext::kAlignment;
    void* memory = std::aligned_alloc(ShaderContext::kAlignment, rounded);
    if (!memory) {
      release();
      return;
    }
    std::memcpy(memory, prototype, ShaderContext::kFixedBytes);
    std::memset(static_cast<unsigned char*>(memory) + ShaderContext::kFixedBytes, 0,
                bytes - ShaderContext::kFixedBytes);
    contexts_.push_back({memory, bytes});
  }
}

ShaderContextPool::~ShaderContextPool() {
  release();
}

void ShaderContextPool::release() {
  while (!contexts_.empty()) {
    std::free(contexts_.back().memory);
    contexts_.pop_back();
  }
}

}  // namespace ios
