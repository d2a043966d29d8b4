// The synchronous file operations of vexil.filesystem::File: creating directories, deleting, copying,
// moving, moving to the (absent) trash, listing a directory, the backup-exclusion flag and the free space.
// Each applies its access rule first, then calls the player's file manager; a failure throws IOError with
// the manager's last error.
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

constexpr int32_t kContainsSource = 3014;

host::CTFileManager& filesOf(FileReferenceObject* file) {
  return *playerCoreOf(file)->player()->fileManager();
}

// Throws IOError with the manager's last error unless the operation succeeded.
void require(FileReferenceObject* file, bool succeeded) {
  if (!succeeded) file->toplevel()->throwIOError(filesOf(file).getLastError());
}

// Whether the destination is the source itself or a directory that holds it: the canonical source cut back
// component by component to no longer than the canonical destination, then compared.
bool destinationHoldsSource(host::CTFileManager& files, std::string source, std::string destination) {
  files.canonicalize(&source);
  files.canonicalize(&destination);
  while (source.size() > destination.size()) {
    const size_t slash = source.find_last_of('/');
    if (slash == std::string::npos) break;
    if (slash == 0) {
      source = "/";
      break;
    }
    source.resize(slash);
  }
  return source == destination;
}

// The copy and move rules: the destination first, then the source's rule, then the destination's write rule
// and the containment test.
void prepareTransfer(FileObject* self, FileReferenceObject* destination, bool move) {
  requireDestination(self, destination);
  move ? self->checkWriteAccess() : self->checkReadAccess();
  destination->checkWriteAccess();
  if (destinationHoldsSource(filesOf(self), self->path(), destination->path()))
    self->toplevel()->throwIOError(kContainsSource);
}

}  // namespace
}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::FileObject;
using coreplayer::FileReferenceObject;

void File_createDirectory(FileObject* self) {
  self->checkWriteAccess();
  host::CTFileManager& files = coreplayer::filesOf(self);
  coreplayer::require(self, files.createDirectory(self->path()));
  // A flag set before the directory existed is applied now.
  if (self->preventBackup != files.isExcludedFromBackup(self->path()))
    files.setExcludedFromBackup(self->path(), self->preventBackup);
}

void File_deleteFile(FileObject* self) {
  self->checkWriteAccess();
  coreplayer::require(self, coreplayer::filesOf(self).deleteFile(self->path()));
}

void File_deleteDirectory(FileObject* self, bool deleteDirectoryContents) {
  self->checkWriteAccess();
  host::CTFileManager& files = coreplayer::filesOf(self);
  coreplayer::require(self, deleteDirectoryContents ? files.deleteRecursively(self->path())
                                                    : files.deleteDirectory(self->path()));
}

void File_copyTo(FileObject* self, FileReferenceObject* newLocation, bool overwrite) {
  coreplayer::prepareTransfer(self, newLocation, false);
  coreplayer::require(self, coreplayer::filesOf(self).copy(self->path(), newLocation->path(), overwrite));
}

void File_moveTo(FileObject* self, FileReferenceObject* newLocation, bool overwrite) {
  coreplayer::prepareTransfer(self, newLocation, true);
  coreplayer::require(self, coreplayer::filesOf(self).move(self->path(), newLocation->path(), overwrite));
}

void File_moveToTrash(FileObject* self) {
  self->checkWriteAccess();
  coreplayer::require(self, coreplayer::filesOf(self).moveToTrash(self->path()));
}

// The entries in the platform's order, links left out; each child keeps this file's flags and redline.
korvex::ArrayObject* File_getDirectoryListing(FileObject* self) {
  self->checkReadAccess();
  host::CTFileManager& files = coreplayer::filesOf(self);
  if (!files.exists(self->path())) self->toplevel()->throwIOError(host::kFileDoesNotExist);
  if (!files.isDirectory(self->path())) self->toplevel()->throwIOError(host::kFileNotADirectory);
  korvex::ArrayObject* listing = korvex::ArrayClass::of(self->toplevel())->newArray();
  host::DirectoryEntry entry;
  std::unique_ptr<host::DirectoryEnumerator> directory = files.openDirectory(self->path(), &entry);
  korvex::ClassClosure* cls =
      coreplayer::playerCoreOf(self)->toplevel()->platformClass(scripts_platform_ids::kClass_File);
  const std::string prefix = self->path() == "/" ? std::string() : self->path();
  for (bool more = directory != nullptr; more; more = files.readDirectory(*directory, &entry)) {
    if (entry.kind == 2 || entry.kind == 3) continue;
    korvex::Atom argv[1] = {cls->toAtom()};
    auto* child = reinterpret_cast<FileObject*>(korvex::atomPointer(cls->construct(0, argv)));
    child->setFileInfo(prefix + "/" + entry.name, self->flags(), self->redline());
    listing->push(child->toAtom());
  }
  return listing;
}

bool File_get_preventBackup(FileObject* self) {
  host::CTFileManager& files = coreplayer::filesOf(self);
  if (self->hasPath() && files.exists(self->path())) return files.isExcludedFromBackup(self->path());
  return self->preventBackup;
}

void File_set_preventBackup(FileObject* self, bool value) {
  self->preventBackup = value;
  host::CTFileManager& files = coreplayer::filesOf(self);
  if (self->hasPath() && files.exists(self->path())) files.setExcludedFromBackup(self->path(), value);
}

double File_get_spaceAvailable(FileObject* self) {
  self->checkReadAccess();
  double free = 0;
  return coreplayer::filesOf(self).getSpaceAvailable(self->path(), &free) ? free : 0;
}

bool File_private__isBlackListed(FileObject* self) {
  return coreplayer::filesOf(self).isBlackListed(self->path());
}

bool File_private__getDownloadedStatus(FileObject* self) {
  return coreplayer::filesOf(self).getDownloadedStatus(self->path()) != 0;
}

// The platform opens nothing: the manager's last error is thrown.
void File_private__openWithDefaultApplication(FileObject* self) {
  coreplayer::require(self, coreplayer::filesOf(self).openWithDefaultApplication(self->path()));
}

}  // namespace scripts_platform::natives
