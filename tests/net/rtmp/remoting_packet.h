// Remoting packets written and read by hand for the tests: the version, the headers (name, must-understand,
// value) and the messages (target, response, body), each length big-endian as on the wire.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace rtmptest {

struct RemotingHeader {
  std::string name;
  bool mustUnderstand = false;
  std::vector<uint8_t> value;
};

struct RemotingMessage {
  std::string target;
  std::string response;
  std::vector<uint8_t> body;
};

struct RemotingPacket {
  uint16_t version = 0;
  std::vector<RemotingHeader> headers;
  std::vector<RemotingMessage> messages;

  std::vector<std::string> headerNames() const {
    std::vector<std::string> names;
    for (const RemotingHeader& h : headers) names.push_back(h.name);
    return names;
  }
};

inline std::vector<uint8_t> remotingPacket(uint16_t version, const std::vector<RemotingMessage>& messages,
                                           const std::vector<RemotingHeader>& headers = {}) {
  std::vector<uint8_t> out;
  auto u16 = [&](size_t n) {
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
  };
  auto u32 = [&](size_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(n >> shift));
  };
  auto text = [&](const std::string& s) {
    u16(s.size());
    out.insert(out.end(), s.begin(), s.end());
  };
  auto bytes = [&](const std::vector<uint8_t>& b) {
    u32(b.size());
    out.insert(out.end(), b.begin(), b.end());
  };
  u16(version);
  u16(headers.size());
  for (const RemotingHeader& h : headers) {
    text(h.name);
    out.push_back(h.mustUnderstand ? 1 : 0);
    bytes(h.value);
  }
  u16(messages.size());
  for (const RemotingMessage& m : messages) {
    text(m.target);
    text(m.response);
    bytes(m.body);
  }
  return out;
}

// Reads a packet as far as its bytes go: a field past the end reads as zero or empty.
inline RemotingPacket readRemotingPacket(const std::string& packet) {
  RemotingPacket r;
  size_t at = 0;
  auto u8 = [&] { return at < packet.size() ? uint8_t(packet[at++]) : uint8_t(0); };
  auto u16 = [&] { return uint16_t(u8() << 8 | u8()); };
  auto u32 = [&] { return uint32_t(u16()) << 16 | u16(); };
  auto bytes = [&](size_t n) {
    const size_t from = std::min(at, packet.size());
    const size_t to = std::min(from + n, packet.size());
    at = from + n;
    return std::string(packet.begin() + long(from), packet.begin() + long(to));
  };
  auto text = [&] { return bytes(u16()); };
  auto body = [&] {
    const std::string b = bytes(u32());
    return std::vector<uint8_t>(b.begin(), b.end());
  };
  r.version = u16();
  for (uint16_t h = u16(); h > 0 && at < packet.size(); h--) {
    RemotingHeader header;
    header.name = text();
    header.mustUnderstand = u8() != 0;
    header.value = body();
    r.headers.push_back(std::move(header));
  }
  for (uint16_t m = u16(); m > 0 && at < packet.size(); m--) {
    RemotingMessage message;
    message.target = text();
    message.response = text();
    message.body = body();
    r.messages.push_back(std::move(message));
  }
  return r;
}

}  // namespace rtmptest
