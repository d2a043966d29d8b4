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
  virtual void postsweep() {}
  virtual void prereap() {}
  virtual void postreap() {}
  // The reaper tells every callback of each object it is about to destroy. The base notification does
  // nothing and marks the callback as one the reaper need not tell again (an override that calls it is
  // told no more).
  virtual void prereapObject(void* object);

  GC* gc() const { return gc_; }

 private:
  friend class GC;
  friend class ZeroCountTable;
  GC* gc_ = nullptr;
  GCCallback* next_ = nullptr;
  GCCallback* prev_ = nullptr;
  bool ignoresObjects_ = false;
};

}  // namespace QZgc
