// The delegate of the provider's URL connection: turns the connection's events into messages for the
// player's queue, decides redirects (the automatic follow, the method rule, or the access re-check of a
// load with custom headers) and answers challenges with the provider's stored credentials once. Server
// trust is never a challenge here and never gets an answer. `clearAdapter` detaches it from its provider:
// every later event finds no provider and posts nothing.
#pragma once

#include <optional>
#include <string>

#include "platform/host/net/url_connection.h"

namespace coreplayer {

class CocoaURLStreamProvider;
class NetworkASyncMessageImpl;

class TARRO_PlayerURLAdapter final : public host::net::URLConnectionDelegate {
 public:
  TARRO_PlayerURLAdapter(CocoaURLStreamProvider* provider, bool isSyncRequest, bool isInBGThread);

  void clearAdapter() {
    mCppLoader = nullptr;
    mIsRunning = false;
  }
  void setCredentials(const std::string& user, const std::string& password) {
    mAuthUser = user;
    mAuthPassword = password;
  }
  void setIsRunning(bool running) { mIsRunning = running; }
  bool isRunning() const { return mIsRunning; }
  CocoaURLStreamProvider* provider() const { return mCppLoader; }

  void didReceiveResponse(host::net::URLConnection& connection,
                          const host::net::URLResponse& response) override;
  void didReceiveData(host::net::URLConnection& connection, const uint8_t* bytes, size_t length) override;
  void didFinish(host::net::URLConnection& connection) override;
  void didFail(host::net::URLConnection& connection, int32_t code) override;
  std::optional<host::net::URLRequest> willSendRequest(host::net::URLConnection& connection,
                                                       const host::net::URLRequest& proposed,
                                                       const host::net::URLResponse& redirect) override;
  std::optional<host::net::URLCredential> didReceiveChallenge(
      host::net::URLConnection& connection, const host::net::URLChallenge& challenge) override;

  // Hands a message to the provider: delivered at once for a synchronous request, else posted.
  void sendAsyncMessage(NetworkASyncMessageImpl* message);

 private:
  template <typename Work>
  void insidePlayer(Work&& work);

  bool mIsSyncRequest;
  [[maybe_unused]] bool mIsInBGThread;
  bool mIsRunning = false;
  CocoaURLStreamProvider* mCppLoader;
  std::string mAuthUser;
  std::string mAuthPassword;
  std::optional<host::net::URLResponse> mLastAuthenticationResponse;
};

}  // namespace coreplayer
