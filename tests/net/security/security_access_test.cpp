// The access questions between security contexts: the default answers, an installed access matrix, and the
// switch that silences violation reports.
#include "net/security/security_access.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "vm/gc/gc_object.h"

namespace coreplayer {
namespace {

// Stand-ins for the core's security contexts that are none of the table's: only their addresses matter.
QZgc::GCObject* context(int i) {
  struct Cell : QZgc::GCObject {};
  alignas(Cell) static unsigned char storage[4][sizeof(Cell)];
  static QZgc::GCObject* const cells[4] = {new (storage[0]) Cell, new (storage[1]) Cell,
                                           new (storage[2]) Cell, new (storage[3]) Cell};
  return cells[i];
}

// An access matrix over the default: pairs listed are allowed, in that direction only.
class MatrixSecurity : public SecurityAccess {
 public:
  std::map<std::pair<const QZgc::GCObject*, const QZgc::GCObject*>, bool> allowed;
  int32_t reports = 0;

  int32_t getAccessResult(const QZgc::GCObject* caller, const QZgc::GCObject* target) const override {
    auto it = allowed.find({caller, target});
    if (it != allowed.end()) return it->second ? kAllowed : kDenied;
    return SecurityAccess::getAccessResult(caller, target);
  }

 protected:
  void reportSecurityViolation(const QZgc::GCObject*, const QZgc::GCObject*) override { reports++; }
};

TEST(SecurityAccessDefault, OutsideTheTableOnlyTheSameContextIsAccessible) {
  SecurityAccess security;
  struct Case {
    QZgc::GCObject* caller;
    QZgc::GCObject* target;
    int32_t result;
  } cases[] = {
      // The codes themselves: callers turn every code but 1 into a refusal, and 2 into error 2193.
      {context(0), context(0), 1}, {nullptr, nullptr, 1},    {context(0), context(1), 2},
      {nullptr, context(1), 2},    {context(0), nullptr, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(security.getAccessResult(c.caller, c.target), c.result);
    EXPECT_EQ(security.checkDomainAccess(c.caller, c.target, false), c.result == SecurityAccess::kAllowed);
  }
  EXPECT_EQ(security.getSandboxType(nullptr), SecurityAccess::kRemote);  // the table's contexts: its tests
  EXPECT_EQ(security.violationsReported(), 0);
}

TEST(SecurityAccessMatrix, AccessIsDirectedAndDenialsAreReportedOnlyWhenAsked) {
  MatrixSecurity security;
  security.allowed[{context(0), context(1)}] = true;
  security.allowed[{context(2), context(2)}] = false;

  EXPECT_TRUE(security.checkDomainAccess(context(0), context(1), true));
  EXPECT_FALSE(security.checkDomainAccess(context(1), context(0), false));
  EXPECT_EQ(security.reports, 0);
  EXPECT_FALSE(security.checkDomainAccess(context(1), context(0), true));
  EXPECT_FALSE(security.checkDomainAccess(context(2), context(2), true));
  EXPECT_EQ(security.reports, 2);
  EXPECT_EQ(security.violationsReported(), 2);
}

TEST(SecurityAccessMatrix, ReportsStayOffUntilTheOutermostSwitchEnds) {
  MatrixSecurity security;
  {
    SecurityAccess::ViolationReportsOff off(security);
    {
      SecurityAccess::ViolationReportsOff inner(security);
      EXPECT_FALSE(security.checkDomainAccess(context(0), context(1), true));
    }
    EXPECT_FALSE(security.violationReportsOn());
    EXPECT_FALSE(security.checkDomainAccess(context(0), context(1), true));
  }
  EXPECT_EQ(security.reports, 0);
  EXPECT_TRUE(security.violationReportsOn());
  EXPECT_FALSE(security.checkDomainAccess(context(0), context(1), true));
  EXPECT_EQ(security.reports, 1);
}

}  // namespace
}  // namespace coreplayer
