// Group specifiers as the transport reads them: "G:" and an even number of hexadecimal digits (either case)
// that decode to an option list. A zero-length option separates the canonical part, which names the group,
// from the extras (passwords, IP multicast addresses, bootstrap peers) that a joiner may add.
// `GroupSpecifier` holds what one text says: the group options, the authorisations and passwords, the IP
// multicast addresses
// (`MulticastAddress`), the bootstrap peer IDs and the version, with the group ID and the joiner's
// capabilities that follow. Passwords and authorisations are never written anywhere.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/sha256.h"
#include "net/p2p/rtmfp/socket_address.h"

namespace rtmfp {

// One IP multicast address of a group: the address with its port, and a source address (no port) for
// source-specific multicast. `registration` and `socket` are the group manager's, -1 until it registers it.
class MulticastAddress : public RefObject {
 public:
  MulticastAddress() = default;
  ~MulticastAddress() override;
  MulticastAddress(const MulticastAddress&) = delete;
  MulticastAddress& operator=(const MulticastAddress&) = delete;

  // An option 0x0a value: 6 bytes (IPv4 address, port big-endian), 10 (the same and an IPv4 source), 18
  // (IPv6 address, port) or 34 (the same and an IPv6 source). Other lengths and ports below 1024 fail.
  bool parse(const uint8_t* value, uint32_t length);
  const SocketAddress* address() const { return address_; }
  const SocketAddress* source() const { return source_; }
  // By address, then by source, an absent source first; 0 for equal records.
  static int compare(const MulticastAddress& a, const MulticastAddress& b);

  int32_t registration = -1;
  int32_t socket = -1;

 private:
  SocketAddress* address_ = nullptr;
  SocketAddress* source_ = nullptr;
};

class GroupSpecifier {
 public:
  // Option types.
  static constexpr uint64_t kRouting = 0x00;
  static constexpr uint64_t kMulticast = 0x01;
  static constexpr uint64_t kReplication = 0x02;
  static constexpr uint64_t kPosting = 0x03;
  static constexpr uint64_t kPublishAuthorisation = 0x05;
  static constexpr uint64_t kPostingAuthorisation = 0x07;
  static constexpr uint64_t kIpMulticastAddress = 0x0a;
  static constexpr uint64_t kBootstrapPeer = 0x0b;
  static constexpr uint64_t kServerChannel = 0x0c;
  static constexpr uint64_t kPeerToPeerDisabled = 0x0d;
  static constexpr uint64_t kPublishPassword = 0x15;
  static constexpr uint64_t kPostingPassword = 0x17;
  static constexpr uint64_t kMemberUpdates = 0x1b;
  static constexpr uint64_t kStreamRecord = 0x21;
  static constexpr uint64_t kVersion = 0x7f;
  // An authorisation: a salt and the 32-byte SHA-256 of the salt followed by the password.
  static constexpr uint32_t kAuthorisationDigest = 32;

  GroupSpecifier() = default;
  ~GroupSpecifier();
  GroupSpecifier(const GroupSpecifier&) = delete;
  GroupSpecifier& operator=(const GroupSpecifier&) = delete;

  // False for an invalid specifier: not "G:" and hexadecimal, a malformed option, an authorisation shorter
  // than 32 bytes, an address option that does not parse, or a version of 3 or more.
  bool parse(const char* text);

  // "G:" and the digits before the separator (the whole text without one).
  const std::string& canonical() const { return canonical_; }
  // The SHA-256 of the canonical text, and the group ID: that digest, or for version 2 its own digest.
  const uint8_t* singleDigest() const { return singleDigest_; }
  const uint8_t* groupId() const { return groupId_; }
  // The group ID as 64 lowercase hexadecimal digits (the group's key).
  std::string groupKey() const;
  uint64_t version() const { return version_; }

  bool routing() const { return routing_; }
  bool multicast() const { return multicast_; }
  bool replication() const { return replication_; }
  bool posting() const { return posting_; }
  bool serverChannel() const { return serverChannel_; }
  bool peerToPeerDisabled() const { return peerToPeerDisabled_; }
  bool memberUpdates() const { return memberUpdates_; }

  // The joiner's capabilities: multicast (posting) with no authorisation, or with the password that
  // satisfies it.
  bool mayPublishMulticast() const;
  bool mayPost() const;

  const std::vector<MulticastAddress*>& addresses() const { return addresses_; }
  // Bytewise ordered.
  const std::set<std::vector<uint8_t>>& bootstrapPeers() const { return bootstrapPeers_; }
  const std::vector<std::vector<uint8_t>>& streamRecords() const { return streamRecords_; }

 private:
  bool readOption(uint64_t type, const uint8_t* value, uint32_t length, bool canonicalPart);
  static bool satisfies(const std::vector<uint8_t>& authorisation, const std::vector<uint8_t>& password);

  std::string canonical_;
  uint8_t singleDigest_[Sha256::kSize] = {};
  uint8_t groupId_[Sha256::kSize] = {};
  uint64_t version_ = 1;
  bool routing_ = false;
  bool multicast_ = false;
  bool replication_ = false;
  bool posting_ = false;
  bool serverChannel_ = false;
  bool peerToPeerDisabled_ = false;
  bool memberUpdates_ = false;
  bool hasPublishAuthorisation_ = false;
  bool hasPostingAuthorisation_ = false;
  std::vector<uint8_t> publishAuthorisation_;
  std::vector<uint8_t> postingAuthorisation_;
  std::vector<uint8_t> publishPassword_;
  std::vector<uint8_t> postingPassword_;
  std::vector<MulticastAddress*> addresses_;
  std::set<std::vector<uint8_t>> bootstrapPeers_;
  std::vector<std::vector<uint8_t>> streamRecords_;
};

// 0 when the text is not "G:" followed by hexadecimal whose options up to the first zero-length option are
// well formed; 2 when those options include 0x0d (peer-to-peer disabled); 1 otherwise.
int isGroupSpecifier(const char* text);

}  // namespace rtmfp
