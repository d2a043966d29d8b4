// FrameLabel's natives: the constructor's name and frame number, read back by the getters.
#include "natives/display/frame_label_object.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

using coreplayer::FrameLabelObject;

void FrameLabel_private_ctor(FrameLabelObject* self, korvex::String* name, int32_t frame) {
  self->setName(name);
  self->frame = frame;
}

korvex::String* FrameLabel_get_name(FrameLabelObject* self) {
  return self->name();
}

int32_t FrameLabel_get_frame(FrameLabelObject* self) {
  return self->frame;
}

}  // namespace scripts_platform::natives
