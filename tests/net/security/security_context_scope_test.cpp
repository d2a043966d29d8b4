// Security-context scopes: the current and effective contexts are restored on every exit, exceptions
// included; null, current and resource contexts leave a scope inactive; clones of the current domain keep
// the current context effective.
#include "net/security/security_context_scope.h"

#include <stdexcept>

#include "tests/net/security/plain_context_slots.h"
#include "tests/net/security/security_world.h"

namespace coreplayer::testing {
namespace {

using SecurityContextScopeTest = SecurityWorld;

TEST_F(SecurityContextScopeTest, RestoresBothContextsOnEveryExit) {
  SecurityContext* outer = movieContext("http://a.example/x.swf", 9, true);
  SecurityContext* inner = movieContext("http://b.example/y.swf", 9, true);
  SecurityContextScope first(*table, outer);
  EXPECT_TRUE(first.isActive());
  EXPECT_EQ(table->currentContext(), outer);
  EXPECT_EQ(table->effectiveContext(), outer);
  try {
    SecurityContextScope second(*table, inner, /*clearPageAccess=*/true);
    inner->pageAccessFlag = 1;
    EXPECT_EQ(table->currentContext(), inner);
    throw std::runtime_error("script error");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(table->currentContext(), outer);
  EXPECT_EQ(table->effectiveContext(), outer);
  EXPECT_EQ(inner->pageAccessFlag, 0);
  {
    NoCurrentContextScope none(*table);
    EXPECT_EQ(table->currentContext(), nullptr);
  }
  EXPECT_EQ(table->currentContext(), outer);
}

// The player's slots may hold a context of another kind (the core's own records): a scope gives it back.
TEST_F(SecurityContextScopeTest, WritesThePlayersSlotsAndRestoresWhatTheyHeld) {
  PlainContextSlots slots;
  auto* other = keep(new (gc->alloc(sizeof(QZgc::GCObject), QZgc::kExactlyTraced)) QZgc::GCObject());
  slots.c = slots.e = other;
  table->setSlots(&slots);
  SecurityContext* movie = movieContext("http://a.example/x.swf", 9, true);
  {
    SecurityContextScope scope(*table, movie);
    EXPECT_EQ(slots.c, movie);
    EXPECT_EQ(table->currentContext(), movie);
  }
  EXPECT_EQ(slots.c, other);
  EXPECT_EQ(slots.e, other);
  EXPECT_EQ(table->currentContext(), nullptr);  // not one of the table's
  table->setSlots(nullptr);
}

TEST_F(SecurityContextScopeTest, SomeContextsLeaveTheScopeInactive) {
  SecurityContext* movie = movieContext("http://a.example/x.swf", 9, true);
  SecurityContext* resource = keep(table->getContextForUrl(url("http://c.example/data.xml"), 0));
  {
    SecurityContextScope none(*table, static_cast<SecurityContext*>(nullptr));
    EXPECT_FALSE(none.isActive());
  }
  SecurityContextScope outer(*table, movie);
  {
    SecurityContextScope same(*table, movie);
    EXPECT_FALSE(same.isActive());
    SecurityContextScope res(*table, resource);
    EXPECT_FALSE(res.isActive());
    EXPECT_EQ(table->currentContext(), movie);
  }
  {
    NoCurrentContextScope cleared(*table);
    SecurityContextScope res(*table, resource);  // no other context is current
    EXPECT_TRUE(res.isActive());
  }
}

TEST_F(SecurityContextScopeTest, ClonesOfTheCurrentDomain) {
  SecurityContext* old = movieContext("http://a.example/x.swf", 6);
  SecurityContext* oldClone = keep(table->cloneContext(old));
  {
    SecurityContextScope outer(*table, old);
    SecurityContextScope clone(*table, oldClone);
    EXPECT_TRUE(clone.isActive());
    EXPECT_EQ(table->currentContext(), oldClone);
    EXPECT_EQ(table->effectiveContext(), old);  // old content keeps the current context effective
  }
  SecurityContext* newer = movieContext("http://a.example/y.swf", 9, true);
  SecurityContext* newerClone = keep(table->cloneContext(newer));
  {
    SecurityContextScope outer(*table, newer);
    SecurityContextScope clone(*table, newerClone);
    EXPECT_FALSE(clone.isActive());
    EXPECT_EQ(table->currentContext(), newer);
  }
  table->settings().scopeTreatsClonesPlainly = true;
  {
    SecurityContextScope outer(*table, newer);
    SecurityContextScope clone(*table, newerClone);
    EXPECT_EQ(table->effectiveContext(), newerClone);
  }
}

}  // namespace
}  // namespace coreplayer::testing
