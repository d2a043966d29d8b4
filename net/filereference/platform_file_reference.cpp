#include "net/filereference/platform_file_reference.h"

#include <new>
#include <utility>

#include "net/platform/http_connection.h"
#include "net/security/security_context.h"
#include "net/url/url_resolution.h"
#include "platform/host/ui/alert.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

HttpConnection* HttpFileReference::openRequest(bool gated) {
  void* memory = QZgc::systemAlloc(sizeof(HttpConnection));
  if (!memory) return nullptr;
  adoptRequest(new (memory) HttpConnection(gated));
  return request_;
}

void HttpFileReference::adoptRequest(HttpConnection* request) {
  if (request == request_) return;
  closeTransfer();
  request_ = request;
}

void HttpFileReference::closeTransfer() {
  HttpConnection* r = std::exchange(request_, nullptr);
  if (!r) return;
  finished = true;
  failed = true;
  r->close();
  r->~HttpConnection();
  QZgc::systemFree(r);
}

HttpFileReference::~HttpFileReference() {
  closeTransfer();
}

PlatformFileReference* PlatformFileReference::create(CorePlayer* player,
                                                     std::unique_ptr<FileReferenceOwner> owner,
                                                     FileWorkerHost* workers) {
  QZgc::FixedMalloc* allocator = QZgc::FixedMalloc::instance();
  if (!allocator) return nullptr;
  void* memory = allocator->alloc(sizeof(PlatformFileReference), QZgc::FixedMalloc::kZero);
  if (!memory) return nullptr;
  allocator->recordAllocation(memory, sizeof(PlatformFileReference));
  return new (memory) PlatformFileReference(player, std::move(owner), workers);
}

void PlatformFileReference::operator delete(void* p) {
  QZgc::FixedMalloc* allocator = QZgc::FixedMalloc::instance();
  allocator->clearRecord(p);
  allocator->free(p);
}

void* PlatformFileReferenceManager::operator new(size_t size) {
  return QZgc::systemAlloc(size);
}

void PlatformFileReferenceManager::operator delete(void* p) {
  QZgc::systemFree(p);
}

FileReferenceCore* PlatformFileReferenceManager::makeCore(CorePlayer* player,
                                                          std::unique_ptr<FileReferenceOwner> owner,
                                                          FileWorkerHost* workers) {
  if (QZgc::FixedMalloc::instance()) return PlatformFileReference::create(player, std::move(owner), workers);
  return FileReferenceManager::makeCore(player, std::move(owner), workers);
}

int32_t PlatformFileReferenceManager::startDownload(FileReferenceCore* core, const char* url,
                                                    const SecurityContext* owner) {
  core->clearFileInfo();
  const UrlResolution target(url ? url : "", owner ? &owner->getRootUrl() : nullptr, true);
  if (target.kind != UrlResolution::kHttp) return -2;
  core->targetUrl = target.url.c_str();
  host::ui::AlertView("Download Error", "File downloads not supported.", nullptr, "OK").show();
  return 0;
}

}  // namespace coreplayer
