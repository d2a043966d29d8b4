// This platform's download start (file_download_start.h).
#include "net/filereference/file_download_start.h"

#include "net/security/security_context.h"
#include "net/url/url_resolution.h"
#include "platform/host/ui/alert.h"
#include "player/core/file/file_reference_core.h"

namespace coreplayer {

int32_t startFileDownload(FileReferenceCore* core, const char* url, const SecurityContext* owner) {
  core->clearFileInfo();
  const UrlResolution target(url ? url : "", owner ? &owner->getRootUrl() : nullptr, true);
  if (target.kind != UrlResolution::kHttp) return -2;
  core->targetUrl = target.url.c_str();
  host::ui::AlertView("Download Error", "File downloads not supported.", nullptr, "OK").show();
  return 0;
}

}  // namespace coreplayer
