// The compiled member of vexil.display::BitmapData: rect, a new Rectangle of the surface's size on every
// read. The size is read through the method table (width, then height), so a subclass's getters take
// part; everything else of the class is native.
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

coreplayer::RectangleObject* BitmapData_get_rect(coreplayer::BitmapDataObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  double width = geom::callNumber(&frame, ids::kDisp_BitmapData_get_width, self, {});
  double height = geom::callNumber(&frame, ids::kDisp_BitmapData_get_height, self, {});
  return static_cast<coreplayer::RectangleObject*>(
      geom::newInstance(&frame, ids::kClass_Rectangle, ids::kName_Rectangle, {0, 0, width, height}));
}

}  // namespace scripts_platform::compiled
