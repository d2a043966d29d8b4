// The natives of the stage text classes: StageTextInitOptions' multi-line flag.
#include "platform/services/stagetext/stage_text_objects.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace scripts_platform::natives {

bool StageTextInitOptions_get_multiline(coreplayer::StageTextInitOptionsObject* self) {
  return self->multiline;
}

void StageTextInitOptions_set_multiline(coreplayer::StageTextInitOptionsObject* self, bool value) {
  self->multiline = value;
}

}  // namespace scripts_platform::natives
