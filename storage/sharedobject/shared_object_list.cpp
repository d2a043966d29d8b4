// The list's walks move on through each record's own next link, so a record that leaves the list during its
// step does not end the walk.
#include "storage/sharedobject/shared_object_list.h"

#include "player/core/util/c_string.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_remote.h"

namespace coreplayer::storage {

SharedObjectList::SharedObjectList(host::CTFileManager& files) : files_(files) {}

SharedObjectList::~SharedObjectList() {
  destroyAll();
}

void SharedObjectList::service(int32_t flags) {
  for (SharedObjectCore* core = head; core;) {
    SharedObjectCore* next = core->next;
    if ((flags & 1) && core->isPersistentHere()) core->flush(false, 0);
    if (core->connection) sendSharedObjectMessage(*core, false);
    if (core->closePending) {
      core->closePending = false;
      core->close();
    }
    core = next;
  }
}

void SharedObjectList::destroyAll() {
  while (head) delete head;  // the destructor unlinks the record
}

void SharedObjectList::releaseUnreachable(QZgc::GC*) {
  for (SharedObjectCore* core = head; core;) {
    SharedObjectCore* next = core->next;
    if (core->ownerUnreachable()) delete core;
    core = next;
  }
}

void SharedObjectList::releaseFor(void* object) {
  for (SharedObjectCore* core = head; core;) {
    SharedObjectCore* next = core->next;
    if (core->ownedBy(object)) delete core;
    core = next;
  }
}

void SharedObjectList::add(SharedObjectCore* core) {
  core->sequence = count++;
  core->next = head;
  head = core;
  core->linked = true;
  core->resetData(false);
}

void SharedObjectList::unlink(SharedObjectCore* core) {
  for (SharedObjectCore** p = &head; *p; p = &(*p)->next) {
    if (*p == core) {
      *p = core->next;
      break;
    }
  }
  core->next = nullptr;
  core->linked = false;
}

SharedObjectCore* SharedObjectList::find(const std::string& key, const std::string* remoteUri,
                                         bool serverPersistent, bool secure) const {
  for (SharedObjectCore* core = head; core; core = core->next) {
    if (!equalsNoCase(core->key.c_str(), key.c_str())) continue;
    if (((core->flags & kSharedSecure) != 0) != secure) continue;
    if (remoteUri) {
      if (core->isLocal() || !equalsNoCase(core->remoteUri.c_str(), remoteUri->c_str())) continue;
      if (((core->flags & kSharedPersistentServer) != 0) != serverPersistent) continue;
    } else if (!core->isLocal()) {
      continue;
    }
    return core;
  }
  return nullptr;
}

}  // namespace coreplayer::storage
