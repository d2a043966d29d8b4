// DirectoryBrowseRequest: the directory kind of the file-reference manager's browse requests (the script
// File class's browseForDirectory). After the platform's directory chooser has answered on the request's
// worker thread, the manager's poll runs `complete` (the choice is stored in the target file reference) and
// `notify` ("select" or "cancel"), then deletes the request.
//
// The manager, its worker thread and the script file-reference object are not in this folder yet; the
// request sees them through FileBrowseRequest (state, title, player) and FileBrowseTarget (the operations of
// the file-reference object that a browse uses), and asks the chooser through DirectoryChooser.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/core/util/file_string.h"
#include "player/core/util/vexil_string.h"

namespace coreplayer {

class CorePlayer;

// The file-reference object's side of a browse.
class FileBrowseTarget {
 public:
  virtual ~FileBrowseTarget() = default;
  // The current path (UTF-8), or null when nothing is selected.
  virtual const char* path() const = 0;
  virtual const char* name() const = 0;
  // Frees path, name and type and sets the selection kind to 0.
  virtual void clearSelection() = 0;
  // Ownership of the text (system allocator) passes to the object.
  virtual void setPath(char* text) = 0;
  virtual void setName(char* text) = 0;
  virtual void setSelectionKind(uint8_t kind) = 0;
  virtual void selectionChanged(CorePlayer* player) = 0;
  // Drops the references that kept the script object alive while the browse was pending.
  virtual void releasePending() = 0;
  // Kind 0 dispatches "select", 1 "cancel".
  virtual void dispatchBrowseEvent(int32_t kind, int32_t code) = 0;
  virtual CorePlayer* player() const = 0;
};

// The platform's directory chooser: true when the user chose something (`chosen` may still be empty).
class DirectoryChooser {
 public:
  virtual ~DirectoryChooser() = default;
  virtual bool chooseDirectory(const VexilString& title, VexilFileString& startDirectory,
                               VexilFileString* chosen) = 0;
};

// The base of the browse requests, as far as the directory kind needs it.
class FileBrowseRequest {
 public:
  enum State : int32_t { kIdle = 0, kRunning = 1, kAnswered = 2, kCompleted = 3, kNothingChosen = 4 };

  FileBrowseRequest(CorePlayer* player, const char* title) : player_(player), title_(title ? title : "") {}
  virtual ~FileBrowseRequest() { title_.clear(); }
  FileBrowseRequest(const FileBrowseRequest&) = delete;
  FileBrowseRequest& operator=(const FileBrowseRequest&) = delete;

  virtual int32_t query() const { return 0; }
  virtual FileBrowseRequest* prepare() { return this; }
  virtual void run() = 0;
  virtual void complete() = 0;
  virtual void notify(int32_t kind, int32_t code) = 0;
  virtual FileBrowseTarget* target() const = 0;
  virtual void setTarget(FileBrowseTarget* target) = 0;
  virtual int32_t selectedCount() const = 0;
  virtual FileBrowseTarget* selectedAt(int32_t index) const = 0;

  // Written by the worker thread, read by the player thread's poll.
  int32_t state() const { return state_.load(std::memory_order_acquire); }
  void setState(int32_t state) { state_.store(state, std::memory_order_release); }
  const VexilString& title() const { return title_; }
  CorePlayer* player() const { return player_; }

 private:
  CorePlayer* player_;
  VexilString title_;
  std::atomic<int32_t> state_{kIdle};
};

// The text after the last ':' or '/' of `path`; unset when it has neither.
VexilString fileNameOfPath(const char* path);

class DirectoryBrowseRequest : public FileBrowseRequest {
 public:
  // The chooser opens in the target's current path, when it has one.
  DirectoryBrowseRequest(CorePlayer* player, FileBrowseTarget* target, const char* title,
                         DirectoryChooser* chooser);
  ~DirectoryBrowseRequest() override;

  void run() override;
  void complete() override;
  void notify(int32_t kind, int32_t code) override;
  FileBrowseTarget* target() const override { return target_; }
  void setTarget(FileBrowseTarget* target) override { target_ = target; }
  int32_t selectedCount() const override { return target_ ? 1 : 0; }
  FileBrowseTarget* selectedAt(int32_t) const override { return target_; }

  VexilFileString& startDirectory() { return startDirectory_; }
  VexilFileString& chosenPath() { return chosenPath_; }

 private:
  FileBrowseTarget* target_;  // not owned
  VexilFileString startDirectory_;
  VexilFileString chosenPath_;
  DirectoryChooser* chooser_;
};

}  // namespace coreplayer
