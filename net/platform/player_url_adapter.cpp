// The connection delegate's events, redirect decision and challenge answer. Events become messages; the
// decisions run inside the player's entry guard, since they use the provider's request and may start a
// security check in the player's collector.
#include "net/platform/player_url_adapter.h"

#include "net/loader/http_headers.h"
#include "net/platform/cocoa_url_stream_provider.h"
#include "net/platform/stream_messages.h"
#include "net/security/security_context.h"
#include "net/security/security_domain.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

TARRO_PlayerURLAdapter::TARRO_PlayerURLAdapter(CocoaURLStreamProvider* provider, bool isSyncRequest,
                                               bool isInBGThread)
    : mIsSyncRequest(isSyncRequest), mIsInBGThread(isInBGThread), mCppLoader(provider) {}

template <typename Work>
void TARRO_PlayerURLAdapter::insidePlayer(Work&& work) {
  CorePlayer* player = mCppLoader ? mCppLoader->player.load() : nullptr;
  // A synchronous start already runs inside the player; the guard admits no second entry.
  if (!player || mIsSyncRequest) {
    work();
    return;
  }
  player->enter(work);
}

void TARRO_PlayerURLAdapter::sendAsyncMessage(NetworkASyncMessageImpl* message) {
  if (!mCppLoader) {
    message->release();
    return;
  }
  if (mIsSyncRequest) {
    // Events of a synchronous request are performed at once, on the thread that waits for them.
    message->handle(mCppLoader);
    message->release();
    return;
  }
  mCppLoader->postMessage(message);
}

void TARRO_PlayerURLAdapter::didReceiveResponse(host::net::URLConnection&,
                                                const host::net::URLResponse& response) {
  sendAsyncMessage(makeResponseMessage(response));
}

void TARRO_PlayerURLAdapter::didReceiveData(host::net::URLConnection&, const uint8_t* bytes, size_t length) {
  if (!mCppLoader) return;
  sendAsyncMessage(makeDataMessage(std::vector<uint8_t>(bytes, bytes + length)));
}

void TARRO_PlayerURLAdapter::didFinish(host::net::URLConnection&) {
  CocoaURLStreamProvider* provider = mCppLoader;
  sendAsyncMessage(makeFinishMessage());
  if (provider && mCppLoader) provider->threadDone.store(true);
  if (mIsSyncRequest) mIsRunning = false;
}

void TARRO_PlayerURLAdapter::didFail(host::net::URLConnection&, int32_t code) {
  CocoaURLStreamProvider* provider = mCppLoader;
  if (code == host::net::kURLErrorUserCancelledAuthentication && mLastAuthenticationResponse) {
    // The client sees the 401 response and its headers before the failure.
    sendAsyncMessage(makeResponseMessage(std::move(*mLastAuthenticationResponse)));
    mLastAuthenticationResponse.reset();
  }
  sendAsyncMessage(makeFailureMessage(code));
  if (provider && mCppLoader) provider->threadDone.store(true);
  if (mIsSyncRequest) mIsRunning = false;
}

std::optional<host::net::URLRequest> TARRO_PlayerURLAdapter::willSendRequest(
    host::net::URLConnection& connection, const host::net::URLRequest& proposed,
    const host::net::URLResponse& redirect) {
  CocoaURLStreamProvider* provider = mCppLoader;
  if (!provider) {
    connection.cancel();
    return std::nullopt;
  }
  if (proposed.url.empty()) return proposed;
  std::optional<host::net::URLRequest> answer;
  insidePlayer([&] {
    if (!provider->options.followRedirects) {
      // The redirect is the final response.
      didReceiveResponse(connection, redirect);
      didFinish(connection);
      // Cancelled but still the provider's: the finish is delivered for it.
      connection.cancel();
      answer = proposed;
      return;
    }
    provider->status = static_cast<uint32_t>(redirect.status);
    const HttpHeaders custom(provider->requestHeaders ? provider->requestHeaders->c_str() : nullptr, 2);
    bool automatic = !custom.hasHeaders();
    if (!automatic && provider->security && provider->security->context()) {
      SecurityContext* context = provider->security->context();
      SecurityDomain* domain = context->getSecurityDomain(0);
      automatic = (domain && domain->isApplicationSandbox()) || context->trustedForApplication;
    }
    if (!automatic) {
      provider->dropConnection();
      provider->recheckRedirect(proposed.url.c_str());
      return;
    }
    host::net::URLRequest next = proposed;
    if (!provider->redirectMethodRule(redirect.status)) return;  // the redirect ends the transfer
    next.method = provider->method;
    next.body = provider->postData;
    provider->replacePlatformRequest(next);
    answer = std::move(next);
  });
  return answer;
}

std::optional<host::net::URLCredential> TARRO_PlayerURLAdapter::didReceiveChallenge(
    host::net::URLConnection&, const host::net::URLChallenge& challenge) {
  mLastAuthenticationResponse = challenge.failureResponse;
  CocoaURLStreamProvider* provider = mCppLoader;
  if (provider && provider->options.authenticate && !mAuthUser.empty() &&
      challenge.previousFailureCount == 0 && !challenge.serverTrust) {
    return host::net::URLCredential{mAuthUser, mAuthPassword};
  }
  // No dialog on this platform: the challenge is cancelled.
  return std::nullopt;
}

}  // namespace coreplayer
