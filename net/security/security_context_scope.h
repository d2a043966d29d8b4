// SecurityContextScope: runs a stretch of code in a security context. The table's current and effective
// contexts are saved, the context installed, and both restored when the scope ends, on every exit (a
// return, a script exception, the fatal unwind). A clone entered from a context of its own effective domain
// keeps that context effective (or, above version 6, changes nothing); a resource context never becomes
// current while another is. A plain switch of the player's current context of any kind, without these rules,
// is CurrentContextScope (player/core/player/current_context_scope.h).
#pragma once

#include <cstdint>

namespace QZgc {
class GCObject;
}

namespace coreplayer {

class ScriptObject;
class SecurityContext;
class SecurityContextTable;

class SecurityContextScope {
 public:
  // clearPageAccess: the end clears pageAccessFlag of both contexts installed.
  SecurityContextScope(SecurityContextTable& table, SecurityContext* context, bool clearPageAccess = false);
  // The context of a legacy script object (none: inactive).
  SecurityContextScope(SecurityContextTable& table, ScriptObject* object);
  ~SecurityContextScope();
  SecurityContextScope(const SecurityContextScope&) = delete;
  SecurityContextScope& operator=(const SecurityContextScope&) = delete;

  bool isActive() const { return active_; }

 private:
  void enter(SecurityContext* context);

  SecurityContextTable& table_;
  // The slots' values as they were (a slot may hold another kind of the player's contexts).
  QZgc::GCObject* savedCurrent_;
  QZgc::GCObject* savedEffective_;
  bool active_ = false;
  bool clearPageAccess_ = false;
};

// Clears the current context (both slots) for its lifetime.
class NoCurrentContextScope {
 public:
  explicit NoCurrentContextScope(SecurityContextTable& table);
  ~NoCurrentContextScope();
  NoCurrentContextScope(const NoCurrentContextScope&) = delete;
  NoCurrentContextScope& operator=(const NoCurrentContextScope&) = delete;

 private:
  SecurityContextTable& table_;
  QZgc::GCObject* savedCurrent_;
  QZgc::GCObject* savedEffective_;
};

}  // namespace coreplayer
