// `GroupManager`: the groups of one connection. A join reads the group specifier, derives the group's key
// (the group ID as text) and its mesh text (the canonical specifier, made unique per join when the specifier
// disables peer-to-peer), and finds or makes the mesh for that key through the endpoint's `MeshManager`; the
// mesh text is the mesh's authorisation key, so only joiners of the same canonical specifier pass each
// other's join check. The joiner's capabilities come with the join.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/p2p/rtmfp/instance_delegate.h"
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

class Group;
class GroupDelegate;
class GroupHandle;
class GroupHandleDelegate;
class GroupMesh;
class GroupSocketProvider;
class MeshManager;
class SocketAddress;

struct GroupJoin {
  // The mesh (one reference, the caller's), or null for a failed join.
  GroupMesh* mesh = nullptr;
  std::string key;
  bool routing = false;
  bool replication = false;
  bool mayPublish = false;
  bool mayPost = false;
};

// It is also where the endpoint's flows of the server's group signatures go (the channels' answers).
class GroupManager : public RefObject, public InstanceDelegate {
 public:
  // Both borrowed, outliving the manager; without a provider no IP multicast socket is opened.
  explicit GroupManager(MeshManager* meshes, GroupSocketProvider* sockets = nullptr);
  ~GroupManager() override;

  // Null mesh for an invalid specifier, a missing delegate or a mesh that cannot be made. Two specifiers with
  // the same canonical part share the mesh (the first joiner's delegate keeps it).
  GroupJoin joinGroup(const char* specifier, GroupDelegate* delegate, void* context);
  // A handle on the group of the specifier, with the specifier's capabilities; the group takes the mesh's
  // events for its handles. Null where `joinGroup` fails.
  GroupHandle* openHandle(const char* specifier, GroupHandleDelegate* delegate, void* context);
  // Forgets and leaves the mesh of the key.
  void leaveGroup(const std::string& key);
  size_t groupCount() const { return meshes_.size(); }
  Group* group(const std::string& key) const;
  // The connection's control flow to its server (retained), or null. Groups joined while it is set open
  // their server channel on its session when the specifier asks for one, and reach bootstrap peers
  // through the server.
  void setServerFlow(SendFlow* flow);

  // InstanceDelegate, for the server's "GC" flows: each goes to the group whose channel it answers, whose
  // flow delegate hears of it from then on.
  void onIncomingFlow(ReceiveFlow* flow) override;
  // A datagram read from the socket of one registration: it goes to the group of that address.
  void deliverDatagram(const uint8_t* bytes, uint32_t length, const SocketAddress* sender, int32_t socket);

 private:
  MeshManager* meshManager_;
  GroupSocketProvider* sockets_;
  SendFlow* serverFlow_ = nullptr;
  // Both retained.
  std::map<std::string, GroupMesh*> meshes_;
  std::map<std::string, Group*> groups_;
};

}  // namespace rtmfp
