// FileReferenceManager: one per player. It owns the player's file-reference cores, holds the one browse
// request a player may have at a time, and once per idle step (`poll`) acts on the request's answer and
// pumps every active core: its platform transfer's progress, then its load and save. A core whose owners
// are all gone is destroyed there, and the browse request no longer points to it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/file/file_browse_requests.h"
#include "player/core/file/file_reference_core.h"

namespace coreplayer {

class SecurityContext;

class FileReferenceManager {
 public:
  // `workers` (not owned; may be null) is what the cores' load and save workers see of the player.
  FileReferenceManager(CorePlayer* player, FileDialogs* dialogs, FileWorkerHost* workers = nullptr)
      : player_(player), dialogs_(dialogs), workers_(workers) {}
  // The browse request goes, then every core but those a live script owner still holds (theirs forget the
  // manager).
  virtual ~FileReferenceManager();
  FileReferenceManager(const FileReferenceManager&) = delete;
  FileReferenceManager& operator=(const FileReferenceManager&) = delete;

  // A new core for the owner, at the head of the manager's cores; its workers see `workers`, else the
  // manager's.
  FileReferenceCore* newCore(std::unique_ptr<FileReferenceOwner> owner, FileWorkerHost* workers = nullptr);
  void activate(FileReferenceCore* core);
  void deactivate(FileReferenceCore* core);
  // The core leaves the manager (its script object was finalised); the browse request forgets it. The
  // caller destroys it.
  void removeCore(FileReferenceCore* core);

  // A browse for a file to open: 0 when a browse is already open (whichever core asked) or there is no
  // core, else 1 and the request runs.
  int32_t startBrowse(FileReferenceCore* core, std::optional<FileFilterList> filters);
  // A browse for the files of a list: 0 when a browse is already open, else 1 and the request runs.
  int32_t startListBrowse(std::unique_ptr<FileListTarget> list, std::optional<FileFilterList> filters);
  // A save: the save worker starts (it waits for the choice) and the target choice runs; -1 when busy.
  int32_t startSave(FileReferenceCore* core, const std::string& defaultName,
                    std::shared_ptr<FileByteSource> source);

  // A download of the file at `url` (relative to the root URL of `owner`, the calling content's context) for
  // the core: 1 started, 0 nothing started, -1 busy, -2 not an HTTP or HTTPS URL, -3 no default name, -4 an
  // invalid default name. The core forgets its file first, as every download start does. This manager has
  // no transfer of its own and starts nothing; the platform's manager replaces it.
  virtual int32_t startDownload(FileReferenceCore* core, const char* url, const SecurityContext* owner);

  void poll();
  // The core waiting for the answer of the access check `requestId` (null when it is gone).
  FileReferenceCore* coreWaitingFor(int64_t requestId) const;

  FileBrowseRequest* currentBrowse() const { return browse_.get(); }
  size_t coreCount() const { return all_.size(); }
  bool isActive(const FileReferenceCore* core) const;

 protected:
  // A new core: the platform's manager makes its own kind.
  virtual FileReferenceCore* makeCore(CorePlayer* player, std::unique_ptr<FileReferenceOwner> owner,
                                      FileWorkerHost* workers);

 private:
  void settleBrowse();
  void unlink(std::vector<FileReferenceCore*>& list, FileReferenceCore* core);
  void forgetInBrowse(FileReferenceCore* core);

  CorePlayer* player_;
  FileDialogs* dialogs_;
  FileWorkerHost* workers_;
  std::unique_ptr<FileBrowseRequest> browse_;
  std::vector<FileReferenceCore*> all_;     // newest first; owned
  std::vector<FileReferenceCore*> active_;  // the cores poll pumps, most recently activated first
};

}  // namespace coreplayer
