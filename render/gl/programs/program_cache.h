// A renderer's programs by key: a chained hash table that starts with 16 buckets and doubles when it is half
// full. An entry whose program failed to build holds none, so that the failure is not retried on every draw.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/programs/program_key.h"
#include "render/stage3d/gl_shader_program.h"

namespace coreplayer {

class ProgramCache {
 public:
  static constexpr size_t kInitialBuckets = 16;
  ProgramCache() { clear(); }
  ~ProgramCache();
  ProgramCache(const ProgramCache&) = delete;
  ProgramCache& operator=(const ProgramCache&) = delete;

  struct Entry {
    ProgramKey key;
    std::unique_ptr<GlShaderProgram> program;  // none: the build failed
    std::unique_ptr<Entry> next;
  };
  // The entry of `key`, or none when it was never inserted.
  Entry* lookup(const ProgramKey& key) const;
  // Enters `program` (none marks a failure) at the front of its chain.
  Entry* insert(const ProgramKey& key, std::unique_ptr<GlShaderProgram> program);
  // Destroys every program (their GL objects) and starts again with 16 empty buckets.
  void clear();

  size_t bucketCount() const { return buckets_.size(); }
  size_t size() const { return count_; }

 private:
  size_t bucketOf(const ProgramKey& key) const { return programKeyHash(key) & (buckets_.size() - 1); }
  std::vector<std::unique_ptr<Entry>> buckets_;
  size_t count_ = 0;
};

}  // namespace coreplayer
