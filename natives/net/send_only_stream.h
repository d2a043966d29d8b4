// The stream of sendToURL: a URL load whose response nobody reads. Its client discards every byte and lets
// go of the transfer when it ends; a request that sends custom headers or a multipart upload waits, once
// started, for the requester's access check and is dropped without a word when the check refuses it.
#pragma once

#include "net/loader/url_stream_provider.h"

namespace coreplayer {

class CocoaURLStreamProvider;

class SendOnlyStream final : public URLStreamProvider::Callback {
 public:
  // `guarded`: the send waits for the access check of the provider's requester.
  explicit SendOnlyStream(bool guarded) : guarded_(guarded) {}

  CocoaURLStreamProvider* provider() const { return provider_; }
  void setProvider(CocoaURLStreamProvider* provider) { provider_ = provider; }
  // The answer of the access check: the transfer begins, or the send ends.
  void checked(bool allowed);

  // ---- the provider's callback
  void destroy() override { delete this; }
  void start() override;
  void completed() override { release(); }
  void failed() override { release(); }
  void detach() override { provider_ = nullptr; }

 private:
  ~SendOnlyStream() override = default;
  void begin();
  // The transfer is over: the registry deletes the provider, and this client with it.
  void release();

  CocoaURLStreamProvider* provider_ = nullptr;
  bool guarded_;
  bool released_ = false;
};

}  // namespace coreplayer
