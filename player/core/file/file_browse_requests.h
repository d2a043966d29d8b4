// The file kinds of the browse requests beside the directory kind (directory_browse_request.h): choosing a
// file to open, choosing the target of a save, and choosing files for a list. Each asks the platform player's
// dialogs (FileDialogs) and, once the manager's poll lets it read the answer, stores the chosen path and name
// in the file reference (flags 3 for a file to open, 4 for a save target) or ends as cancelled.
//
// FileDialogs' own answers are this platform's: no dialog is shown, an open dialog is done without a
// selection and a save dialog is not done, so every browse ends as "cancel".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/file/directory_browse_request.h"
#include "player/core/file/file_type_filters.h"

namespace coreplayer {

class FileReferenceCore;

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual void openFileDialog(bool multiple, const FileFilterList* filters, const char* initialPath) {}
  virtual bool openDialogDone() { return true; }
  // The chosen paths; false (nothing chosen) leaves them untouched.
  virtual bool openDialogSelection(std::vector<std::string>* paths) { return false; }
  virtual void saveFileDialog(const std::string& defaultName, const char* initialPath) {}
  virtual bool saveDialogDone() { return false; }
  // The chosen target's path; false when there is none.
  virtual bool saveDialogFile(std::string* path) { return false; }
};

// The kinds' extra states, after those of FileBrowseRequest.
enum FileBrowseState : int32_t { kSaveTargetChosen = 7, kSaveCancelled = 8 };

// What the file kinds share: the one core they choose for (cleared when the core goes), the dialogs, and
// the report to the core.
class CoreBrowseRequest : public FileBrowseRequest {
 public:
  CoreBrowseRequest(CorePlayer* player, FileReferenceCore* core, FileDialogs* dialogs);

  void notify(int32_t kind, int32_t code) override;
  FileBrowseTarget* target() const override;
  void setTarget(FileBrowseTarget* target) override;
  int32_t selectedCount() const override { return core_ ? 1 : 0; }
  FileBrowseTarget* selectedAt(int32_t) const override { return target(); }

 protected:
  const char* initialPath() const { return initialPath_.empty() ? nullptr : initialPath_.c_str(); }

  FileReferenceCore* core_;  // not owned
  FileDialogs* dialogs_;

 private:
  std::string initialPath_;  // the core's path when the request was made
};

class OpenFileBrowseRequest final : public CoreBrowseRequest {
 public:
  OpenFileBrowseRequest(CorePlayer* player, FileReferenceCore* core, std::optional<FileFilterList> filters,
                        FileDialogs* dialogs)
      : CoreBrowseRequest(player, core, dialogs), filters_(std::move(filters)) {}

  void run() override;
  void complete() override;

 private:
  std::optional<FileFilterList> filters_;
};

class SaveTargetBrowseRequest final : public CoreBrowseRequest {
 public:
  SaveTargetBrowseRequest(CorePlayer* player, FileReferenceCore* core, std::string defaultName,
                          FileDialogs* dialogs)
      : CoreBrowseRequest(player, core, dialogs), defaultName_(std::move(defaultName)) {}

  void run() override;
  void complete() override;

 private:
  std::string defaultName_;
};

// The list of a multiple browse (a FileReferenceList): each chosen path becomes a new file reference of
// the list, whose core it answers (chosen, with flags 3); the outcome is the list's own event.
class FileListTarget {
 public:
  virtual ~FileListTarget() = default;
  virtual FileReferenceCore* addChosenFile(const std::string& path) = 0;
  // Code 0 "select", any other "cancel".
  virtual void dispatchBrowseEvent(int32_t code) = 0;
};

class FileListBrowseRequest final : public FileBrowseRequest {
 public:
  FileListBrowseRequest(CorePlayer* player, std::unique_ptr<FileListTarget> list,
                        std::optional<FileFilterList> filters, FileDialogs* dialogs)
      : FileBrowseRequest(player, nullptr),
        list_(std::move(list)),
        filters_(std::move(filters)),
        dialogs_(dialogs) {}
  void run() override;
  void complete() override;
  void notify(int32_t kind, int32_t code) override;
  // A list request serves no one core; its chosen files' cores are the selection.
  FileBrowseTarget* target() const override { return nullptr; }
  void setTarget(FileBrowseTarget*) override {}
  int32_t selectedCount() const override { return int32_t(chosen_.size()); }
  FileBrowseTarget* selectedAt(int32_t index) const override;

 private:
  std::unique_ptr<FileListTarget> list_;
  std::optional<FileFilterList> filters_;
  FileDialogs* dialogs_;
  std::vector<FileReferenceCore*> chosen_;  // not owned
};

}  // namespace coreplayer
