// The open-file and save-target browse requests.
#include "player/core/file/file_browse_requests.h"

#include "player/core/file/file_reference_core.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

// The chosen path becomes the core's path, its last component the name.
void storeChoice(FileReferenceCore* core, const std::string& path, uint8_t flags) {
  core->clearFileInfo();
  core->setPath(duplicateString(path.c_str()));
  core->setName(duplicateString(fileNameOfPath(path.c_str()).c_str()));
  core->selectionChanged(core->player());
  core->setSelectionKind(flags);
}

}  // namespace

CoreBrowseRequest::CoreBrowseRequest(CorePlayer* player, FileReferenceCore* core, FileDialogs* dialogs)
    : FileBrowseRequest(player, nullptr), core_(core), dialogs_(dialogs) {
  if (core_ && core_->path()) initialPath_ = core_->path();
}

void CoreBrowseRequest::notify(int32_t kind, int32_t code) {
  if (!core_) return;
  core_->releasePending();
  core_->dispatchEvent(kind, code);
}

FileBrowseTarget* CoreBrowseRequest::target() const {
  return core_;
}

void CoreBrowseRequest::setTarget(FileBrowseTarget* target) {
  core_ = dynamic_cast<FileReferenceCore*>(target);
}

void OpenFileBrowseRequest::run() {
  if (!dialogs_) {
    setState(kNothingChosen);
    return;
  }
  dialogs_->openFileDialog(false, filters_ ? &*filters_ : nullptr, initialPath());
  setState(dialogs_->openDialogDone() ? kAnswered : kNothingChosen);
}

void OpenFileBrowseRequest::complete() {
  std::vector<std::string> paths;
  if (!dialogs_ || !dialogs_->openDialogSelection(&paths) || paths.empty()) {
    setState(kNothingChosen);
    return;
  }
  // A single selection takes the first path only.
  if (core_) storeChoice(core_, paths[0], 3);
  setState(kCompleted);
}

void SaveTargetBrowseRequest::run() {
  if (!dialogs_) {
    setState(kSaveCancelled);
    return;
  }
  dialogs_->saveFileDialog(defaultName_, initialPath());
  setState(dialogs_->saveDialogDone() ? int32_t(kAnswered) : int32_t(kSaveCancelled));
}

void SaveTargetBrowseRequest::complete() {
  std::string path;
  if (!dialogs_ || !dialogs_->saveDialogFile(&path) || path.empty()) {
    setState(kSaveCancelled);
    return;
  }
  if (core_) storeChoice(core_, path, 4);
  setState(kSaveTargetChosen);
}

void FileListBrowseRequest::run() {
  if (!dialogs_) {
    setState(kNothingChosen);
    return;
  }
  dialogs_->openFileDialog(true, filters_ ? &*filters_ : nullptr, nullptr);
  setState(dialogs_->openDialogDone() ? kAnswered : kNothingChosen);
}

void FileListBrowseRequest::complete() {
  std::vector<std::string> paths;
  if (!dialogs_ || !dialogs_->openDialogSelection(&paths) || paths.empty()) {
    setState(kNothingChosen);
    return;
  }
  for (const std::string& path : paths)
    if (FileReferenceCore* core = list_->addChosenFile(path)) chosen_.push_back(core);
  setState(kCompleted);
}

void FileListBrowseRequest::notify(int32_t kind, int32_t) {
  list_->dispatchBrowseEvent(kind == FileReferenceCore::kSelected ? 0 : 1);
}

FileBrowseTarget* FileListBrowseRequest::selectedAt(int32_t index) const {
  return index >= 0 && size_t(index) < chosen_.size() ? chosen_[size_t(index)] : nullptr;
}

}  // namespace coreplayer
