// The file-reference core of this platform and its manager. An HttpFileReference carries the HTTP transfer
// of an upload: the request (an HttpConnection in system memory, null while none runs) and the job's two
// marks. The PlatformFileReference is the kind the platform's manager makes: from the fixed-size allocator,
// zero-filled, entered in its last-allocation record before it is constructed. Destroying one closes a
// running transfer first (the marks set, the request closed, destroyed and freed), before the core under it
// goes; the memory then goes back to the fixed-size allocator, and the last-allocation record is cleared
// when it still names the reference. The manager lives in system memory; this platform downloads no files.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "player/core/file/file_reference_manager.h"

namespace coreplayer {

class HttpConnection;

class HttpFileReference : public FileReferenceCore {
 public:
  // A new request in system memory for the transfer, kept by the reference (one at a time: a request still
  // there is closed first).
  HttpConnection* openRequest(bool gated = false);
  // Takes a request made in system memory (QZgc::systemAlloc) as the transfer's, closing one still there.
  void adoptRequest(HttpConnection* request);
  HttpConnection* request() const { return request_; }
  // Ends the transfer: with a request, both marks are set, the request is closed and destroyed, its memory
  // freed, and the reference forgets it. Without one nothing happens.
  void closeTransfer();

  // The job's marks: the transfer finished, and it failed.
  std::atomic<bool> finished{false};
  std::atomic<bool> failed{false};

 protected:
  using FileReferenceCore::FileReferenceCore;
  ~HttpFileReference() override;

 private:
  HttpConnection* request_ = nullptr;
};

class PlatformFileReference final : public HttpFileReference {
 public:
  // A new reference from the fixed-size allocator; null when the player's heap has none.
  static PlatformFileReference* create(CorePlayer* player, std::unique_ptr<FileReferenceOwner> owner,
                                       FileWorkerHost* workers);
  ~PlatformFileReference() override = default;
  // The deleting destructor's memory: the last-allocation record is cleared while it names the reference,
  // then the fixed-size allocator takes it back.
  static void operator delete(void* p);

 private:
  using HttpFileReference::HttpFileReference;
  static void* operator new(size_t, void* at) { return at; }
};

class PlatformFileReferenceManager final : public FileReferenceManager {
 public:
  using FileReferenceManager::FileReferenceManager;
  ~PlatformFileReferenceManager() override = default;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  // The URL is resolved against the root URL of the owner's context: one that is not an HTTP or HTTPS URL
  // answers -2; any other shows the platform's error alert ("Download Error", "File downloads not
  // supported.") and answers 0, nothing started.
  int32_t startDownload(FileReferenceCore* core, const char* url, const SecurityContext* owner) override;

 protected:
  // A PlatformFileReference, or the plain core where the heap has no fixed-size allocator.
  FileReferenceCore* makeCore(CorePlayer* player, std::unique_ptr<FileReferenceOwner> owner,
                              FileWorkerHost* workers) override;
};

}  // namespace coreplayer
