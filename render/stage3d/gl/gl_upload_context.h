// The upload context of a GL device: each worker that enters gets a GL context of its own in the share group
// of the device's platform context, current on that thread until it leaves (a GL context is current on one
// thread at a time, so a worker never uses the device's own context, which the main thread holds).
#pragma once

#include <memory>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/threads/safe_thread.h"
#include "render/stage3d/texture_upload_context.h"

namespace coreplayer {

class GlUploadContext final : public TextureUploadContext {
 public:
  // A null share group: entering always fails.
  GlUploadContext(host::gfx::EAGLRenderingAPI api, std::shared_ptr<host::gfx::EAGLSharegroup> sharegroup)
      : api_(api), sharegroup_(std::move(sharegroup)) {}
  bool enter() override;
  void leave() override;
  host::ThreadList* threadList() override { return &threads_; }

 private:
  const host::gfx::EAGLRenderingAPI api_;
  const std::shared_ptr<host::gfx::EAGLSharegroup> sharegroup_;
  host::ThreadList threads_;
};

}  // namespace coreplayer
