// The player's two security-context slots as plain words, for tests that watch what a scope writes there
// (the player's own slots may hold a context of another kind, or a marker).
#pragma once

#include "net/security/security_context_table.h"

namespace coreplayer::testing {

struct PlainContextSlots : SecurityContextSlots {
  QZgc::GCObject* current() const override { return c; }
  QZgc::GCObject* effective() const override { return e; }
  void setCurrent(QZgc::GCObject* context) override { c = context; }
  void setEffective(QZgc::GCObject* context) override { e = context; }
  QZgc::GCObject* c = nullptr;
  QZgc::GCObject* e = nullptr;
};

}  // namespace coreplayer::testing
