// The file-reference manager: the cores' lists, the browse request's settlement and the idle-step pump.
#include "player/core/file/file_reference_manager.h"

#include <algorithm>

namespace coreplayer {

FileReferenceManager::~FileReferenceManager() {
  browse_.reset();
  for (FileReferenceCore* core : all_) {
    if (core->ownerAlive() && !core->owner()->isLegacy()) {
      core->leaveManager();  // left to its script object
      continue;
    }
    delete core;
  }
  all_.clear();
  active_.clear();
}

FileReferenceCore* FileReferenceManager::newCore(std::unique_ptr<FileReferenceOwner> owner,
                                                 FileWorkerHost* workers) {
  FileReferenceCore* core = makeCore(player_, std::move(owner), workers ? workers : workers_);
  core->manager = this;
  all_.insert(all_.begin(), core);
  return core;
}

int32_t FileReferenceManager::startDownload(FileReferenceCore* core, const char*, const SecurityContext*) {
  if (core) core->clearFileInfo();
  return 0;
}

FileReferenceCore* FileReferenceManager::makeCore(CorePlayer* player,
                                                  std::unique_ptr<FileReferenceOwner> owner,
                                                  FileWorkerHost* workers) {
  return new FileReferenceCore(player, std::move(owner), workers);
}

void FileReferenceManager::unlink(std::vector<FileReferenceCore*>& list, FileReferenceCore* core) {
  list.erase(std::remove(list.begin(), list.end(), core), list.end());
}

void FileReferenceManager::activate(FileReferenceCore* core) {
  if (!core) return;
  unlink(active_, core);
  active_.insert(active_.begin(), core);
}

void FileReferenceManager::deactivate(FileReferenceCore* core) {
  unlink(active_, core);
}

bool FileReferenceManager::isActive(const FileReferenceCore* core) const {
  return std::find(active_.begin(), active_.end(), core) != active_.end();
}

void FileReferenceManager::forgetInBrowse(FileReferenceCore* core) {
  if (browse_ && browse_->target() == core) browse_->setTarget(nullptr);
}

void FileReferenceManager::removeCore(FileReferenceCore* core) {
  unlink(all_, core);
  unlink(active_, core);
  forgetInBrowse(core);
  if (core) core->manager = nullptr;
}

int32_t FileReferenceManager::startBrowse(FileReferenceCore* core, std::optional<FileFilterList> filters) {
  if (!core || browse_) return 0;
  browse_ = std::make_unique<OpenFileBrowseRequest>(player_, core, std::move(filters), dialogs_);
  browse_->setState(FileBrowseRequest::kRunning);
  browse_->run();
  return 1;
}

int32_t FileReferenceManager::startListBrowse(std::unique_ptr<FileListTarget> list,
                                              std::optional<FileFilterList> filters) {
  if (!list || browse_) return 0;
  browse_ = std::make_unique<FileListBrowseRequest>(player_, std::move(list), std::move(filters), dialogs_);
  browse_->setState(FileBrowseRequest::kRunning);
  browse_->run();
  return 1;
}

int32_t FileReferenceManager::startSave(FileReferenceCore* core, const std::string& defaultName,
                                        std::shared_ptr<FileByteSource> source) {
  if (!core || browse_) return -1;
  core->clearFileInfo();
  core->startSaveWorker(std::move(source));
  browse_ = std::make_unique<SaveTargetBrowseRequest>(player_, core, defaultName, dialogs_);
  browse_->setState(FileBrowseRequest::kRunning);
  browse_->run();
  return 1;
}

void FileReferenceManager::settleBrowse() {
  const int32_t state = browse_->state();
  if (state < FileBrowseRequest::kAnswered || state > kSaveCancelled) return;  // still running
  if (state == FileBrowseRequest::kAnswered) {
    browse_->complete();  // read now, acted on at the next idle step
    return;
  }
  // The request leaves the manager before it reports: a listener may start the next browse.
  std::unique_ptr<FileBrowseRequest> request = std::move(browse_);
  auto* core = dynamic_cast<FileReferenceCore*>(request->target());
  switch (state) {
    case FileBrowseRequest::kCompleted:
      request->notify(FileReferenceCore::kSelected, 0);
      for (int32_t i = 0; i < request->selectedCount(); i++)
        if (auto* selected = dynamic_cast<FileReferenceCore*>(request->selectedAt(i))) activate(selected);
      break;
    case kSaveTargetChosen:
      if (core) {
        core->settleSave(true);
        activate(core);
      }
      request->notify(FileReferenceCore::kTargetChosen, 0);
      break;
    case kSaveCancelled:
      if (core) core->settleSave(false);
      request->notify(FileReferenceCore::kCancelled, 0);
      break;
    default:
      request->notify(FileReferenceCore::kCancelled, 0);
      break;
  }
}

void FileReferenceManager::poll() {
  if (browse_) settleBrowse();
  // A listener may activate or remove cores while the walk runs: walk a copy, skipping cores that left.
  const std::vector<FileReferenceCore*> walk = active_;
  for (FileReferenceCore* core : walk) {
    if (!isActive(core)) continue;
    if (!core->ownerAlive()) {
      removeCore(core);
      delete core;
      continue;
    }
    if (core->transfer && !core->transfer->finished()) core->transfer->pump();
    if (!isActive(core)) continue;
    if (core->progressPending.exchange(false)) core->dispatchProgress();
    core->pumpLoadAndSave();
  }
}

FileReferenceCore* FileReferenceManager::coreWaitingFor(int64_t requestId) const {
  for (FileReferenceCore* core : all_)
    if (core->requestId == requestId) return core;
  return nullptr;
}

}  // namespace coreplayer
