// The GL objects that a display context must drop when its GL context goes away and make again when a new
// one comes: each is a `GLResource` in its display context's `GLResourceList`. The list keeps its nodes in
// registration order (appended), so that a restore rebuilds what others depend on before them; the list
// knows nothing of GL, only the three walks.
#pragma once

#include <cstdint>

namespace coreplayer {

class GLResourceList;

class GLResource {
 public:
  // Appended to `list` when one is given; unlinked from it on destruction.
  explicit GLResource(GLResourceList* list = nullptr);
  virtual ~GLResource();
  GLResource(const GLResource&) = delete;
  GLResource& operator=(const GLResource&) = delete;

  // Drops the GL objects (the context is going or gone).
  virtual void release() = 0;
  // Makes them again in the current context; false when it cannot.
  virtual bool restore() = 0;
  // Bytes the GL objects hold.
  virtual int64_t size() const { return 0; }

  GLResourceList* list() const { return list_; }

 private:
  friend class GLResourceList;
  GLResource* next_ = nullptr;
  GLResource* prev_ = nullptr;
  GLResourceList* list_ = nullptr;
};

class GLResourceList {
 public:
  GLResourceList() = default;
  // The nodes still listed are unlinked (they outlive the list as unlisted resources).
  virtual ~GLResourceList();
  GLResourceList(const GLResourceList&) = delete;
  GLResourceList& operator=(const GLResourceList&) = delete;

  // Appends a node of no list; a node already listed (here or elsewhere) is left where it is.
  void append(GLResource* node);
  void remove(GLResource* node);

  // Release on every node, in order.
  void releaseAll();
  // Restore on every node in order; false at the first that fails (the rest are not visited).
  bool restoreAll();
  int64_t totalSize() const;

  GLResource* first() const { return first_; }

 private:
  GLResource* first_ = nullptr;
  GLResource* last_ = nullptr;
};

}  // namespace coreplayer
