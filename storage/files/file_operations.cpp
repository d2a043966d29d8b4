// The file operations of vexil.filesystem::File. Each applies its access rule first, then calls the
// player's file manager; a failure throws IOError with the manager's last error.
#include <string>

#include "platform/host/files/file_errors.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace coreplayer {
namespace {

host::CTFileManager& filesOf(FileReferenceObject* file) {
  return *playerCoreOf(file)->player()->fileManager();
}

// Throws IOError with the manager's last error unless the operation succeeded.
void require(FileReferenceObject* file, bool succeeded) {
  if (!succeeded) file->toplevel()->throwIOError(filesOf(file).getLastError());
}

}  // namespace
}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::FileObject;

void File_createDirectory(FileObject* self) {
  self->checkWriteAccess();
  host::CTFileManager& files = coreplayer::filesOf(self);
  coreplayer::require(self, files.createDirectory(self->path()));
  // A flag set before the directory existed is applied now.
  if (self->preventBackup != files.isExcludedFromBackup(self->path()))
    files.setExcludedFromBackup(self->path(), self->preventBackup);
}

}  // namespace scripts_platform::natives
