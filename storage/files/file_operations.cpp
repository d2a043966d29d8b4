// The file operations of vexil.filesystem::File: creating directories, deleting, copying, moving, moving to
// the (absent) trash, listing a directory, the backup-exclusion flag and the free space. Each applies its
// access rule first, then calls the player's file manager; a failure throws IOError with the manager's last
// error. The asynchronous forms apply the same rules at once and run the operation as a job on the player's
// background thread (file_jobs.h), with the same containment test for copies and moves.
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "platform/host/files/file_errors.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_jobs.h"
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

// The copy and move rules: the destination first, then the source's rule, then the destination's write rule.
void checkTransfer(FileObject* self, FileReferenceObject* destination, bool move) {
  requireDestination(self, destination);
  move ? self->checkWriteAccess() : self->checkReadAccess();
  destination->checkWriteAccess();
}

// The rules, then the containment test.
void prepareTransfer(FileObject* self, FileReferenceObject* destination, bool move) {
  checkTransfer(self, destination, move);
  if (destinationHoldsSource(filesOf(self), self->path(), destination->path()))
    self->toplevel()->throwIOError(kContainsSource);
}

// A new File for an entry of the directory at `directory`, with the listing File's flags and redline.
FileObject* childFile(FileObject* self, const std::string& directory, const std::string& name) {
  korvex::ClassClosure* cls =
      playerCoreOf(self)->toplevel()->platformClass(scripts_platform_ids::kClass_File);
  korvex::Atom argv[1] = {cls->toAtom()};
  auto* child = reinterpret_cast<FileObject*>(korvex::atomPointer(cls->construct(0, argv)));
  child->setFileInfo((directory == "/" ? std::string() : directory) + "/" + name, self->flags(),
                     self->redline());
  return child;
}

// ---- the asynchronous operations' jobs

// One of the single-path operations.
class PathJob final : public FileJob {
 public:
  using Operation = bool (*)(host::CTFileManager& files, const std::string& path);
  PathJob(CorePlayer* player, FileObject* file, Operation operation)
      : FileJob(player, file), operation_(operation) {}
  int32_t run(host::CTFileManager& files) override {
    return operation_(files, source) ? 0 : failureOf(files);
  }
  static int32_t failureOf(host::CTFileManager& files) {
    return files.getLastError() ? files.getLastError() : host::kFileIOError;
  }

 private:
  Operation operation_;
};

class TransferJob final : public FileJob {
 public:
  TransferJob(CorePlayer* player, FileObject* file, std::string destination, bool overwrite, bool move)
      : FileJob(player, file), destination_(std::move(destination)), overwrite_(overwrite), move_(move) {}
  int32_t run(host::CTFileManager& files) override {
    if (destinationHoldsSource(files, source, destination_)) return kContainsSource;
    const bool done =
        move_ ? files.move(source, destination_, overwrite_) : files.copy(source, destination_, overwrite_);
    return done ? 0 : PathJob::failureOf(files);
  }

 private:
  const std::string destination_;
  const bool overwrite_;
  const bool move_;
};

// The names of the entries (links left out); a path that is not a directory lists nothing.
class ListingJob final : public FileJob {
 public:
  using FileJob::FileJob;
  int32_t run(host::CTFileManager& files) override {
    if (!files.exists(source)) return host::kFileDoesNotExist;
    host::DirectoryEntry entry;
    std::unique_ptr<host::DirectoryEnumerator> directory = files.openDirectory(source, &entry);
    for (bool more = directory != nullptr; more; more = files.readDirectory(*directory, &entry))
      if (entry.kind != 2 && entry.kind != 3) names_.push_back(entry.name);
    return 0;
  }
  void succeed(FileObject* file) override {
    // Making the Files runs their constructor: what it raises is reported for the File.
    runReportingErrors(file, [&](PlayerToplevel* toplevel) {
      korvex::ArrayObject* listing = korvex::ArrayClass::of(toplevel)->newArray();
      for (const std::string& name : names_) listing->push(childFile(file, source, name)->toAtom());
      file->dispatchFileListEvent(file->core()->internStringLatin1("directoryListing"), false, false,
                                  listing);
    });
  }

 private:
  std::vector<std::string> names_;
};

constexpr int32_t kBrowseUnsupported = 3230;

void refuseBrowse(FileObject* self) {
  CorePlayer* player = playerCoreOf(self)->player();
  if (player->rootPlayer && player->rootPlayer != player) return;
  self->dispatchIOErrorEvent(playerCoreOf(self)->constantString(kConstIOError), false, false,
                             kBrowseUnsupported, nullptr);
}

void startPathJob(FileObject* self, PathJob::Operation operation) {
  self->checkWriteAccess();
  FileJob::start(new PathJob(playerCoreOf(self)->player(), self, operation));
}

void startTransfer(FileObject* self, FileReferenceObject* destination, bool overwrite, bool move) {
  checkTransfer(self, destination, move);
  FileJob::start(new TransferJob(playerCoreOf(self)->player(), self, destination->path(), overwrite, move));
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
  for (bool more = directory != nullptr; more; more = files.readDirectory(*directory, &entry)) {
    if (entry.kind == 2 || entry.kind == 3) continue;
    listing->push(coreplayer::childFile(self, self->path(), entry.name)->toAtom());
  }
  return listing;
}

void File_deleteFileAsync(FileObject* self) {
  coreplayer::startPathJob(
      self, [](host::CTFileManager& files, const std::string& path) { return files.deleteFile(path); });
}

void File_deleteDirectoryAsync(FileObject* self, bool deleteDirectoryContents) {
  if (deleteDirectoryContents) {
    coreplayer::startPathJob(self, [](host::CTFileManager& files, const std::string& path) {
      return files.deleteRecursively(path);
    });
  } else {
    coreplayer::startPathJob(self, [](host::CTFileManager& files, const std::string& path) {
      return files.deleteDirectory(path);
    });
  }
}

void File_moveToTrashAsync(FileObject* self) {
  coreplayer::startPathJob(
      self, [](host::CTFileManager& files, const std::string& path) { return files.moveToTrash(path); });
}

void File_copyToAsync(FileObject* self, FileReferenceObject* newLocation, bool overwrite) {
  coreplayer::startTransfer(self, newLocation, overwrite, false);
}

void File_moveToAsync(FileObject* self, FileReferenceObject* newLocation, bool overwrite) {
  coreplayer::startTransfer(self, newLocation, overwrite, true);
}

void File_getDirectoryListingAsync(FileObject* self) {
  self->checkReadAccess();
  coreplayer::FileJob::start(new coreplayer::ListingJob(coreplayer::playerCoreOf(self)->player(), self));
}

// The file reference's own cancel comes first (a load or save through the File's core stops without an
// event). No event follows for the pending operation; one already running may still change the file system.
void File_private__cancel(FileObject* self) {
  if (self->fileCore) FileReference_cancel(self);
  if (self->pendingOperation) self->pendingOperation->detach();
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

// Nothing is recorded here; a refusal would be the manager's error.
void File_private__setDownloadedStatus(FileObject* self, bool value) {
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  coreplayer::require(self, coreplayer::filesOf(self).setDownloadedStatus(
                                self->path(), coreplayer::callingContextUrl(core), std::string(), value));
}

// The file-reference record holds no icon on this platform.
coreplayer::IconObject* File_get_icon(FileObject* self) {
  self->checkReadAccess();
  return nullptr;
}

// Storage is always granted here; a request answers at once.
korvex::String* File_static_get_permissionStatus(coreplayer::FileClass* self) {
  return coreplayer::playerCoreOf(self)->constantString(coreplayer::kConstGranted);
}

void File_requestPermission(FileObject* self) {
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  self->dispatchPermissionEvent(core->constantString(coreplayer::kConstPermissionStatus), false, false,
                                core->constantString(coreplayer::kConstGranted));
}

// There is no file chooser: a browse request of the root player is "ioError" 3230 on the File.
void File_browseForOpen(FileObject* self, korvex::String*, korvex::ArrayObject*) {
  coreplayer::refuseBrowse(self);
}
void File_browseForOpenMultiple(FileObject* self, korvex::String*, korvex::ArrayObject*) {
  coreplayer::refuseBrowse(self);
}
void File_browseForSave(FileObject* self, korvex::String*) {
  coreplayer::refuseBrowse(self);
}
void File_browseForDirectory(FileObject* self, korvex::String*) {
  coreplayer::refuseBrowse(self);
}

// The platform opens nothing: the manager's last error is thrown.
void File_private__openWithDefaultApplication(FileObject* self) {
  coreplayer::require(self, coreplayer::filesOf(self).openWithDefaultApplication(self->path()));
}

}  // namespace scripts_platform::natives
