// The send-only stream's client: the access check of a guarded send, the start of the transfer and its
// release.
#include "natives/net/send_only_stream.h"

#include "net/platform/cocoa_url_stream_provider.h"
#include "net/security/security_check_request.h"
#include "player/core/player/async_messages.h"

namespace coreplayer {

void SendOnlyStream::start() {
  if (!provider_ || provider_->cancelled.load()) return;
  if (!guarded_) {
    begin();
    return;
  }
  SecurityContext* context = provider_->security ? provider_->security->context() : nullptr;
  const char* headerText = provider_->requestHeaders ? provider_->requestHeaders->c_str() : nullptr;
  const int64_t id = provider_->id;
  // The client is found again by the request's id: the send may have ended before the answer comes.
  submitDataCheck(context, provider_->url.url.c_str(), id, headerText,
                  [id](SecurityCheckRequest*, bool allowed) {
                    auto* provider = dynamic_cast<URLStreamProvider*>(asyncRegistry().findById(id));
                    if (auto* stream = provider ? dynamic_cast<SendOnlyStream*>(provider->callback) : nullptr)
                      stream->checked(allowed);
                  });
}

void SendOnlyStream::checked(bool allowed) {
  if (!provider_ || provider_->cancelled.load()) return;
  if (allowed) {
    begin();
  } else {
    release();
  }
}

void SendOnlyStream::begin() {
  if (!provider_->start()) release();
}

void SendOnlyStream::release() {
  if (!provider_ || released_) return;
  released_ = true;
  provider_->cancelAndRelease();
}

}  // namespace coreplayer
