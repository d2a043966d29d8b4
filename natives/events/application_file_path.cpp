#include "natives/events/application_file_path.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

std::string applicationFilePath(PlayerToplevel* toplevel, const std::string& url) {
  if (!toplevel) return {};
  korvex::AvmCore* core = toplevel->core();
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_File);
    korvex::Atom argv[1] = {cls->toAtom()};
    const korvex::Atom made = cls->construct(0, argv);
    if (!korvex::isObject(made)) {
      frame.endTry();
      return {};
    }
    auto* file = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made));
    const auto* bytes = reinterpret_cast<const uint8_t*>(url.data());
    toplevel->setPublicProperty(file, core->internConstantString("url"),
                                core->newStringUTF8(bytes, int32_t(url.size()))->toAtom());
    korvex::String* path =
        core->atomToStringOrNull(toplevel->getPublicProperty(file, core->internConstantString("nativePath")));
    frame.endTry();
    if (!path) return {};
    korvex::StringUtf8Buffer text(path);
    return std::string(text.c_str(), size_t(text.length()));
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    return {};
  }
}

}  // namespace coreplayer
