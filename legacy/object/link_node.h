// LinkNode: a reference-counted node of the interpreter's chain of calling movies. Each node holds the
// movie's companion object and counts its parent; chains are capped so that runaway nesting stops growing.
#pragma once

#include <cstdint>

#include "vm/gc/gc_member.h"
#include "vm/gc/rc_object.h"

namespace coreplayer {

// The record a link node's companion resolves to while its target lives. The identifier
// kGlobalPseudoLevel stands for the global pseudo-level, which is no usable target.
struct LinkTargetRecord {
  static constexpr int32_t kGlobalPseudoLevel = 15999;
  int32_t identifier = 0;
};

// A companion that can name its live target (null once the target is gone).
class LinkCompanion : public QZgc::GCObject {
 public:
  virtual const LinkTargetRecord* liveTarget() const = 0;
};

class LinkNode : public QZgc::RCObject {
 public:
  static constexpr int kMaxChain = 15;

  // A new node under parent (counted) holding companion; the parent itself, unchanged, when its chain
  // (the parent, its parent, ...) already holds more than kMaxChain nodes.
  static LinkNode* create(QZgc::GC* gc, QZgc::GCObject* companion, LinkNode* parent, uintptr_t word,
                          void* extra);
  ~LinkNode() noexcept(false) override;
  // The first node along the chain from node (node, its parent, ...) whose companion has a live target
  // other than the global pseudo-level: that target's record; null when there is none.
  static const LinkTargetRecord* findTarget(const LinkNode* node);
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::GCObject* companion() const { return companion_; }
  LinkNode* parent() const { return parent_; }
  uintptr_t word() const { return word_; }
  void* extra() const { return extra_; }

 private:
  LinkNode(QZgc::GCObject* companion, LinkNode* parent, uintptr_t word, void* extra);

  QZgc::GCMember<QZgc::GCObject> companion_;
  QZgc::RCMember<LinkNode> parent_;
  uintptr_t word_;
  void* extra_;
};

}  // namespace coreplayer
