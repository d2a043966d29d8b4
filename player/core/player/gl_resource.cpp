// The GL resource list: an intrusive doubly linked list walked from first to last. A walk reads each node's
// successor before calling it, so a node may unlink itself from inside its own release.
#include "player/core/player/gl_resource.h"

namespace coreplayer {

GLResource::GLResource(GLResourceList* list) {
  if (list) list->append(this);
}

GLResource::~GLResource() {
  if (list_) list_->remove(this);
}

GLResourceList::~GLResourceList() {
  for (GLResource* node = first_; node;) {
    GLResource* next = node->next_;
    node->next_ = node->prev_ = nullptr;
    node->list_ = nullptr;
    node = next;
  }
}

void GLResourceList::append(GLResource* node) {
  if (!node || node->list_) return;
  node->list_ = this;
  node->prev_ = last_;
  node->next_ = nullptr;
  if (last_) {
    last_->next_ = node;
  } else {
    first_ = node;
  }
  last_ = node;
}

void GLResourceList::remove(GLResource* node) {
  if (!node || node->list_ != this) return;
  if (node->prev_) {
    node->prev_->next_ = node->next_;
  } else {
    first_ = node->next_;
  }
  if (node->next_) {
    node->next_->prev_ = node->prev_;
  } else {
    last_ = node->prev_;
  }
  node->next_ = node->prev_ = nullptr;
  node->list_ = nullptr;
}

void GLResourceList::releaseAll() {
  for (GLResource* node = first_; node;) {
    GLResource* next = node->next_;
    node->release();
    node = next;
  }
}

bool GLResourceList::restoreAll() {
  for (GLResource* node = first_; node;) {
    GLResource* next = node->next_;
    if (!node->restore()) return false;
    node = next;
  }
  return true;
}

int64_t GLResourceList::totalSize() const {
  int64_t total = 0;
  for (const GLResource* node = first_; node; node = node->next_) total += node->size();
  return total;
}

}  // namespace coreplayer
