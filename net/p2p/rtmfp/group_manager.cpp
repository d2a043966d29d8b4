#include "net/p2p/rtmfp/group_manager.h"

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/crypto_profile.h"
#include "net/p2p/rtmfp/group_mesh.h"
#include "net/p2p/rtmfp/group_specifier.h"
#include "net/p2p/rtmfp/mesh_manager.h"

namespace rtmfp {

namespace {

constexpr uint32_t kUniqueMeshBytes = 32;

}  // namespace

GroupManager::GroupManager(MeshManager* meshes) : meshManager_(meshes) {}

GroupManager::~GroupManager() {
  while (!meshes_.empty()) leaveGroup(meshes_.begin()->first);
}

GroupJoin GroupManager::joinGroup(const char* specifier, GroupDelegate* delegate, void* context) {
  GroupJoin join;
  GroupSpecifier parsed;
  if (!delegate || !specifier || !parsed.parse(specifier)) return join;
  join.key = parsed.groupKey();
  join.routing = parsed.routing();
  join.replication = parsed.replication();
  join.mayPublish = parsed.mayPublishMulticast();
  join.mayPost = parsed.mayPost();
  auto found = meshes_.find(join.key);
  if (found != meshes_.end() && !found->second->isClosed()) {
    found->second->retain();
    join.mesh = found->second;
    return join;
  }
  if (found != meshes_.end()) leaveGroup(join.key);
  std::string meshText = parsed.canonical();
  if (parsed.peerToPeerDisabled()) {
    uint8_t unique[kUniqueMeshBytes];
    if (!meshManager_->crypto()->randomBytes(unique, sizeof unique)) return join;
    ByteBuffer hex(nullptr, 0, ByteBuffer::kGrowable);
    if (!hex.appendHexOf(unique, sizeof unique)) return join;
    meshText.append(reinterpret_cast<const char*>(hex.data()), hex.length());
  }
  const std::vector<uint8_t> groupId(join.key.begin(), join.key.end());
  const std::vector<uint8_t> authKey(meshText.begin(), meshText.end());
  GroupMesh* mesh = meshManager_->createMesh(groupId, &authKey, delegate, context);
  if (!mesh) return join;
  meshes_[join.key] = mesh;
  mesh->retain();
  join.mesh = mesh;
  return join;
}

void GroupManager::leaveGroup(const std::string& key) {
  auto it = meshes_.find(key);
  if (it == meshes_.end()) return;
  GroupMesh* mesh = it->second;
  meshes_.erase(it);
  mesh->leave();
  mesh->release();
}

}  // namespace rtmfp
