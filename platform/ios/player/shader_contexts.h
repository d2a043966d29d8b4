// The context pool of a software shader job: one context for a job run on the calling thread, seventeen
// for a threaded one (the calling thread and up to sixteen background threads). Each context is one
// 16-byte-aligned allocation of the fixed state (2616 bytes, copied from a prototype made once per process)
// followed by 16 bytes per register and one more register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ios {

struct ShaderContext {
  static constexpr size_t kFixedBytes = 2616;
  static constexpr size_t kAlignment = 16;
  static constexpr int32_t kThreadedCount = 17;

  void* memory = nullptr;
  size_t bytes = 0;
};

class ShaderContextPool {
 public:
  // The bytes of a context for a program of `registerCount` registers.
  static size_t contextBytes(int32_t registerCount);
  // Empty when an allocation fails (nothing stays allocated) or the count is negative.
  ShaderContextPool(int32_t registerCount, bool threaded);
  // The contexts go in reverse order.
  ~ShaderContextPool();
  ShaderContextPool(const ShaderContextPool&) = delete;
  ShaderContextPool& operator=(const ShaderContextPool&) = delete;

  const std::vector<ShaderContext>& contexts() const { return contexts_; }

 private:
  void release();
  std::vector<ShaderContext> contexts_;
};

}  // namespace ios
