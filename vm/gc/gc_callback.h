// GCCallback: an object told of the collector's sweep and reap phases, in list order (newest first). The
// base notifications do nothing; subclasses override what they need.
#pragma once

namespace QZgc {

class GC;

class GCCallback {
 public:
  explicit GCCallback(GC* gc);
  virtual ~GCCallback();
  GCCallback(const GCCallback&) = delete;
  GCCallback& operator=(const GCCallback&) = delete;

  virtual void presweep() {}
  // Told once the marks of a sweep are final (presweep and the marking it started are done), before
  // anything is finalized; aborted: the collection was abandoned after presweep instead, and every object
  // stays.
  virtual void marksFinal(bool /*aborted*/) {}
  virtual void postsweep() {}
  virtual void prereap() {}
  virtual void postreap() {}
  // Told of each object the reaper is about to destroy. The base version, reached only by callbacks that do
  // not override it (an override never calls it), takes the callback off these calls: while no registered
  // callback is left on them, the reaper makes none.
  virtual void prereapObject(void* object);

  GC* gc() const { return gc_; }

 private:
  friend class GC;
  friend class ZeroCountTable;
  GC* gc_ = nullptr;
  GCCallback* next_ = nullptr;
  GCCallback* prev_ = nullptr;
  bool objectCalls_ = true;  // counted in the collector's objectCallbacks_ while registered
};

}  // namespace QZgc
