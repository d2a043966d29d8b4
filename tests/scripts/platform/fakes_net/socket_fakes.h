// Fakes of the socket natives for the tests of the sockets' compiled members: one peer for every socket,
// which records the calls it gets, answers the connection questions as the test says, hands out the bytes
// the test queued and keeps what was written.
#pragma once

#include <cstdint>
#include <string>

namespace scripts_platform::fakes {

struct SocketPeer {
  std::string calls;  // "name(args);" per call, in order
  bool connected = false;
  bool failed = false;
  bool appContent = false;
  std::string incoming;  // bytes the next readBytes hands out (all of them)
  std::string written;   // bytes written with writeUTFBytes and writeByte
  bool resultSet = false;
  uint32_t result = 0;
};

SocketPeer& socketPeer();
void resetSocketFakes();

}  // namespace scripts_platform::fakes
