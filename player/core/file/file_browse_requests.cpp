// The open-file, save-target and file-list browse requests.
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

// The open dialog shown (one file or several); the state it leaves the request in.
int32_t showOpenDialog(FileDialogs* dialogs, bool several, const std::optional<FileFilterList>& filters,
                       const char* initialPath) {
  if (!dialogs) return FileBrowseRequest::kNothingChosen;
  dialogs->openFileDialog(several, filters ? &*filters : nullptr, initialPath);
  return dialogs->openDialogDone() ? FileBrowseRequest::kAnswered : FileBrowseRequest::kNothingChosen;
}

// The paths the open dialog's answer holds; none when nothing was chosen.
std::vector<std::string> chosenPaths(FileDialogs* dialogs) {
  std::vector<std::string> paths;
  if (!dialogs || !dialogs->openDialogSelection(&paths)) paths.clear();
  return paths;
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
  setState(showOpenDialog(dialogs_, false, filters_, initialPath()));
}

void OpenFileBrowseRequest::complete() {
  const std::vector<std::string> paths = chosenPaths(dialogs_);
  if (paths.empty()) {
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
  setState(showOpenDialog(dialogs_, true, filters_, nullptr));
}

void FileListBrowseRequest::complete() {
  const std::vector<std::string> paths = chosenPaths(dialogs_);
  if (paths.empty()) {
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
