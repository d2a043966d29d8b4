// The directory browse: the chooser's answer becomes the target's path, its last component the target's name
// (never null), and selection kind 1; an empty answer leaves the earlier selection as it was.
#include "player/core/file/directory_browse_request.h"

#include <cstring>

#include "player/core/util/c_string.h"

namespace coreplayer {

VexilString fileNameOfPath(const char* path) {
  VexilString name;
  if (!path) return name;
  const char* last = nullptr;
  for (const char* p = path; *p; p++) {
    if (*p == '/' || *p == ':') last = p;
  }
  if (last) name.assignCString(last + 1);
  return name;
}

DirectoryBrowseRequest::DirectoryBrowseRequest(CorePlayer* player, FileBrowseTarget* target,
                                               const char* title, DirectoryChooser* chooser)
    : FileBrowseRequest(player, title), target_(target), chooser_(chooser) {
  if (target_ && target_->path()) startDirectory_.assignUtf8(target_->path());
}

DirectoryBrowseRequest::~DirectoryBrowseRequest() {
  target_ = nullptr;  // never owned
  chosenPath_.clear();
  startDirectory_.clear();
}

void DirectoryBrowseRequest::run() {
  bool chose = chooser_ && chooser_->chooseDirectory(title(), startDirectory_, &chosenPath_);
  setState(chose ? kAnswered : kNothingChosen);
}

void DirectoryBrowseRequest::complete() {
  if (chosenPath_.isEmpty()) {
    setState(kNothingChosen);
    return;
  }
  if (target_) {
    target_->clearSelection();
    const char* utf8 = chosenPath_.utf8();
    target_->setPath(duplicateString(utf8));
    VexilString name = fileNameOfPath(utf8);
    target_->setName(duplicateString(name.c_str()));  // "" when the path has no separator
    target_->selectionChanged(target_->player());
    target_->setSelectionKind(1);
  }
  setState(kCompleted);
}

void DirectoryBrowseRequest::notify(int32_t kind, int32_t code) {
  if (!target_) return;
  target_->releasePending();
  target_->dispatchBrowseEvent(kind, code);
}

}  // namespace coreplayer
