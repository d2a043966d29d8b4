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

OpenFileBrowseRequest::OpenFileBrowseRequest(CorePlayer* player, FileReferenceCore* core,
                                             std::optional<FileFilterList> filters, FileDialogs* dialogs)
    : FileBrowseRequest(player, nullptr), core_(core), filters_(std::move(filters)), dialogs_(dialogs) {
  if (core_ && core_->path()) initialPath_ = core_->path();
}

void OpenFileBrowseRequest::run() {
  if (!dialogs_) {
    setState(kNothingChosen);
    return;
  }
  dialogs_->openFileDialog(false, filters_ ? &*filters_ : nullptr,
                           initialPath_.empty() ? nullptr : initialPath_.c_str());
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

void OpenFileBrowseRequest::notify(int32_t kind, int32_t code) {
  if (!core_) return;
  core_->releasePending();
  core_->dispatchEvent(kind, code);
}

FileBrowseTarget* OpenFileBrowseRequest::target() const {
  return core_;
}

void OpenFileBrowseRequest::setTarget(FileBrowseTarget* target) {
  core_ = dynamic_cast<FileReferenceCore*>(target);
}

SaveTargetBrowseRequest::SaveTargetBrowseRequest(CorePlayer* player, FileReferenceCore* core,
                                                 std::string defaultName, FileDialogs* dialogs)
    : FileBrowseRequest(player, nullptr),
      core_(core),
      defaultName_(std::move(defaultName)),
      dialogs_(dialogs) {
  if (core_ && core_->path()) initialPath_ = core_->path();
}

void SaveTargetBrowseRequest::run() {
  if (!dialogs_) {
    setState(kSaveCancelled);
    return;
  }
  dialogs_->saveFileDialog(defaultName_, initialPath_.empty() ? nullptr : initialPath_.c_str());
  setState(dialogs_->saveDialogDone() ? kAnswered : kSaveCancelled);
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

void SaveTargetBrowseRequest::notify(int32_t kind, int32_t code) {
  if (!core_) return;
  core_->releasePending();
  core_->dispatchEvent(kind, code);
}

FileBrowseTarget* SaveTargetBrowseRequest::target() const {
  return core_;
}

void SaveTargetBrowseRequest::setTarget(FileBrowseTarget* target) {
  core_ = dynamic_cast<FileReferenceCore*>(target);
}

}  // namespace coreplayer
