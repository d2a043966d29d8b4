// PolicySocket: the exchange that fetches one socket policy file. It connects to the file's host and port,
// sends "<policy-file-request/>" and a zero byte, and reads one policy document that ends with a zero byte
// or with the close of the connection; the outcome goes to the policy-file manager exactly once
// (PolicyFileManager::onSocketPolicyDone). The bytes travel over a `PolicySocketTransport`, which the
// platform gives (its socket layer reports the connect result, the data and the close on the player
// thread, from its poll step). A response that would need 20481 bytes or more fails as too big, and one
// whose beginning is not a policy document fails before the rest arrives. Player thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class PolicyFile;
class PolicyFileManager;
class CorePlayer;
class PolicySocket;

// The connection under a policy socket; it reports to its exchange through connectResult, dataReceived
// and closed.
class PolicySocketTransport {
 public:
  virtual ~PolicySocketTransport() = default;
  // Starts connecting; false when the connect could not even start.
  virtual bool connect(const std::string& host, int port) = 0;
  // Bytes written, -1 on an error.
  virtual int send(const void* data, size_t length) = 0;
  virtual void close() = 0;
  // The numeric text of the peer's address once connected (empty when unknown).
  virtual std::string peerAddress() const = 0;
};

// Makes the transport of a policy socket (null: this player has no sockets).
using PolicySocketFactory = std::unique_ptr<PolicySocketTransport> (*)(PolicySocket& exchange,
                                                                       CorePlayer* player);

class PolicySocket {
 public:
  static constexpr int32_t kResponseLimit = 20481;
  static constexpr char kRequest[] = "<policy-file-request/>";

  PolicySocket(PolicyFileManager* manager, PolicyFile* file) : manager_(manager), file_(file) {}
  // A file still loading fails.
  ~PolicySocket();
  PolicySocket(const PolicySocket&) = delete;
  PolicySocket& operator=(const PolicySocket&) = delete;

  // Connects over the transport to the address when known (else the host) on the port. False when there
  // is no transport or the connect could not start (the manager has then been told of the failure).
  bool start(std::unique_ptr<PolicySocketTransport> transport, const std::string& host,
             const std::string& address, int port);

  // What the transport reports.
  void connectResult(bool connected);
  void dataReceived(bool error, const uint8_t* bytes, size_t length);
  void closed();

  bool done() const { return done_; }
  PolicyFile* file() const { return file_; }
  PolicySocketTransport* transport() const { return transport_.get(); }
  // The file goes without this exchange telling it anything more.
  void detachFile() { file_ = nullptr; }

 private:
  // A failed exchange: the manager hears the failure (with the reason on the file), the connection closes.
  void fail(int32_t reason);
  // The close step: the text so far (a zero byte appended) is the outcome; once.
  void finish();
  // Detaches from the file and hands this to the manager, which destroys it outside the transport's call.
  void release();

  PolicyFileManager* manager_;
  PolicyFile* file_;
  std::unique_ptr<PolicySocketTransport> transport_;
  bool startTested_ = false;
  bool done_ = false;
  bool terminated_ = false;
  std::vector<char> response_;
  size_t capacity_ = 0;
};

}  // namespace coreplayer
