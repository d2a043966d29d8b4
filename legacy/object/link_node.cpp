#include "legacy/object/link_node.h"

namespace coreplayer {

LinkNode::LinkNode(QZgc::GCObject* companion, LinkNode* parent, uintptr_t word, void* extra)
    : word_(word), extra_(extra) {
  companion_ = companion;
  parent_ = parent;
}

LinkNode* LinkNode::create(QZgc::GC* gc, QZgc::GCObject* companion, LinkNode* parent, uintptr_t word,
                           void* extra) {
  int chain = 0;
  for (LinkNode* n = parent; n; n = n->parent_) {
    if (++chain > kMaxChain) return parent;
  }
  return new (gc->alloc(sizeof(LinkNode), QZgc::kRCObjectFlags)) LinkNode(companion, parent, word, extra);
}

const LinkTargetRecord* LinkNode::findTarget(const LinkNode* node) {
  for (; node; node = node->parent_) {
    const auto* companion = dynamic_cast<const LinkCompanion*>(node->companion_.get());
    const LinkTargetRecord* record = companion ? companion->liveTarget() : nullptr;
    if (record && record->identifier != LinkTargetRecord::kGlobalPseudoLevel) return record;
  }
  return nullptr;
}

LinkNode::~LinkNode() noexcept(false) {
  parent_ = nullptr;
  companion_ = nullptr;
  word_ = 0;
  extra_ = nullptr;
}

bool LinkNode::gcTrace(QZgc::GC* gc, size_t) {
  companion_.trace(gc);
  parent_.trace(gc);
  return false;
}

}  // namespace coreplayer
