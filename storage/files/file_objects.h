// The native halves of vexil.net::FileReference and vexil.filesystem::File as far as the file natives need
// them: the file-reference record (the native path, absent until one is assigned, the access flags byte and
// the redline) with the access rules every file native applies first, and File's own fields (the pending
// asynchronous operation and the backup flag). Header only apart from the natives' library, so that the
// platform library's generated tables see the complete types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "natives/events/event_dispatcher_object.h"

namespace coreplayer {

// The access flags byte of a file reference.
enum FileAccessFlags : uint8_t {
  kFileReadFree = 0x01,       // reading needs no privilege, writing needs one
  kFileWriteGuarded = 0x08,   // writing needs a privilege
  kFileInAppStore = 0x10,     // the path lies in the application-store area
  kFileInTemp = 0x20,         // the path lies in the temporary area
  kFileInAppResource = 0x40,  // the path lies in the application-resource area
};

// The privileges of vexil.system::SecurityPrivilege that the file natives demand.
namespace privilege {
inline constexpr const char* kFile = "file";
inline constexpr const char* kFileRead = "fileRead";
inline constexpr const char* kFileWrite = "fileWrite";
inline constexpr const char* kFileAppstore = "fileAppstore";
inline constexpr const char* kFilePathAccess = "filePathAccess";
inline constexpr const char* kFileTemp = "fileTemp";
inline constexpr const char* kFileWriteResource = "fileWriteResource";
}  // namespace privilege

class FileReferenceCore;
class FileReferenceObject;
// The FileReference natives' end of an object's core (file_reference_natives.cpp): it leaves its manager
// and goes. Weak, as the instance procedures below: only those natives make cores.
[[gnu::weak]] void releaseFileReferenceCore(FileReferenceObject* object);

class FileReferenceObject : public EventDispatcherObject {
 public:
  FileReferenceObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~FileReferenceObject() override {
    if (fileCore && releaseFileReferenceCore) releaseFileReferenceCore(this);
  }

  // The native side of the reference's transfers (browse, load, save), made by the FileReference natives
  // on first use and destroyed with the object.
  FileReferenceCore* fileCore = nullptr;

  bool hasPath() const { return path_.has_value(); }
  // The native path (UTF-8); empty when there is none.
  const std::string& path() const {
    static const std::string none;
    return path_ ? *path_ : none;
  }
  uint8_t flags() const { return flags_; }
  int32_t redline() const { return redline_; }
  // The path with its flags (the four low bits forced on) and redline.
  void setFileInfo(std::string path, uint32_t flags, int32_t redline) {
    path_ = std::move(path);
    flags_ = uint8_t(flags | 0x0F);
    redline_ = redline;
  }

  // The flags byte as it stands (the file-reference natives' own files, such as those the user chose).
  void setAccessFlags(uint8_t flags) { flags_ = flags; }

  // The access rules (file_natives.cpp). Each throws IllegalOperationError 2037 first when there is no path,
  // then demands the privilege that the flags call for.
  void checkReadAccess();
  void checkWriteAccess();
  void checkPathAccess();
  void requirePath();

 private:
  std::optional<std::string> path_;
  uint8_t flags_ = 0;
  int32_t redline_ = 0;
};

// The native half of vexil.net::FileReferenceList: the Array of its last browse (a new empty one at each
// browse), and the security context of the code that started that browse, which the chosen files'
// references are made for.
class FileReferenceListObject : public EventDispatcherObject {
 public:
  FileReferenceListObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;  // file_reference_natives.cpp

  QZgc::RCMember<korvex::ScriptObject> fileList;  // an Array, or null before the first browse
  QZgc::GCMember<QZgc::GCObject> browseContext;
};

class FileJob;

class FileObject : public FileReferenceObject {
 public:
  FileObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  // Detaches the pending operation (file_jobs.cpp).
  ~FileObject() override;
  // The running asynchronous operation (none: null); at most one at a time.
  FileJob* pendingOperation = nullptr;
  bool preventBackup = false;
};

// Weak instance procedures, so that an executable without the file natives still links and its File and
// FileReference instances are plain event dispatchers.
[[gnu::weak]] korvex::ScriptObject* createFileReferenceInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createFileInstance(korvex::ScriptObject* classObject);
[[gnu::weak]] korvex::ScriptObject* createFileReferenceListInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
