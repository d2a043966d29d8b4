// One socket policy file's exchange: the request, the bounded response and its early test, the outcome.
#include "net/security/policy_socket.h"

#include <algorithm>
#include <cstring>

#include "net/security/policy_file.h"
#include "net/security/policy_file_manager.h"

namespace coreplayer {

PolicySocket::~PolicySocket() {
  if (file_ && !done_ && file_->state == PolicyFile::kLoading) {
    done_ = true;
    PolicyFile* file = file_;
    file_ = nullptr;
    manager_->onSocketPolicyDone(file, false, nullptr);
  }
}

bool PolicySocket::start(std::unique_ptr<PolicySocketTransport> transport, const std::string& host,
                         const std::string& address, int port) {
  transport_ = std::move(transport);
  if (transport_ && transport_->connect(address.empty() ? host : address, port)) return true;
  connectResult(false);
  return false;
}

void PolicySocket::release() {
  PolicyFile* file = file_;
  file_ = nullptr;
  if (file && file->connection.get() == this) manager_->retire(std::move(file->connection));
}

void PolicySocket::connectResult(bool connected) {
  if (done_ || !file_) return;
  if (!connected) {
    done_ = true;
    PolicyFile* file = file_;
    file->failureReason = 0;
    release();
    manager_->onSocketPolicyDone(file, false, nullptr);
    return;
  }
  manager_->onSocketConnected(file_);
  // The request and its terminating zero byte: 23 bytes.
  if (transport_->send(kRequest, sizeof kRequest) != int(sizeof kRequest)) fail(0);
}

void PolicySocket::fail(int32_t reason) {
  if (done_) return;
  done_ = true;
  PolicyFile* file = file_;
  if (file) file->failureReason = reason;
  if (transport_) transport_->close();
  release();
  if (file) manager_->onSocketPolicyDone(file, false, nullptr);
}

void PolicySocket::dataReceived(bool error, const uint8_t* bytes, size_t length) {
  if (done_ || !file_) return;
  if (error) {
    fail(0);
    return;
  }
  if (response_.size() + length > capacity_) {
    if (capacity_ + length >= size_t(kResponseLimit)) {
      fail(1);
      return;
    }
    const size_t needed = response_.size() + length;
    capacity_ = needed + 1001 - ((needed - capacity_ + 1) % 1000);
    response_.reserve(capacity_);
  }
  response_.insert(response_.end(), bytes, bytes + length);
  if (std::memchr(bytes, 0, length)) {
    terminated_ = true;
    if (transport_) transport_->close();
    finish();
    release();
    return;
  }
  if (!startTested_) {
    std::string text(response_.begin(), response_.end());
    if (!looksLikePolicyFile(text.c_str())) {
      fail(2);
      return;
    }
    startTested_ = true;
  }
}

void PolicySocket::closed() {
  if (done_ || !file_) return;
  finish();
  release();
}

void PolicySocket::finish() {
  if (done_ || !file_) return;
  done_ = true;
  PolicyFile* file = file_;
  if (response_.empty()) {
    file->failureReason = 0;
    manager_->onSocketPolicyDone(file, false, nullptr);
    return;
  }
  if (!terminated_) response_.push_back('\0');
  // The document ends at its first zero byte.
  manager_->onSocketPolicyDone(file, true, response_.data());
}

}  // namespace coreplayer
