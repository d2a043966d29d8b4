// The metric filter's rules: prefixes, exceptions below a prefix, collapse, the wildcard root, reporting
// of changes, and the answer cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "diag/telemetry/metric_filter.h"

namespace {

using diag::TlmMetricFilter;

struct Expect {
  const char* name;
  bool enabled;
};

void expectAnswers(TlmMetricFilter& f, std::initializer_list<Expect> cases, const char* rule) {
  for (const Expect& e : cases) {
    EXPECT_EQ(f.lookup(e.name), e.enabled) << rule << ": " << e.name;
    EXPECT_EQ(f.isEnabled(e.name), e.enabled) << rule << ": " << e.name << " (cached)";
  }
}

TEST(TelemetryMetricFilter, FreshFilterEnablesEverything) {
  TlmMetricFilter f;
  EXPECT_TRUE(f.isEnabled(".rend.update"));
  EXPECT_EQ(f.generation(), 0);
}

TEST(TelemetryMetricFilter, DisabledPrefix) {
  for (const char* rule : {".rend", ".rend.*", ".rend."}) {
    TlmMetricFilter f;
    EXPECT_TRUE(f.set(rule, false)) << rule;
    expectAnswers(f, {{".rend.update", false}, {".rend", false}, {".gc.Collect", true}, {".rendering", true}},
                  rule);
  }
}

TEST(TelemetryMetricFilter, EnabledExceptionBelowADisabledPrefix) {
  TlmMetricFilter f;
  f.set(".rend", false);
  f.set(".rend.update", true);
  expectAnswers(f,
                {{".rend.update", true},
                 {".rend.update.object", true},
                 {".rend.text", false},
                 {".rend.text.set", false},
                 {".rend", false}},
                ".rend off, .rend.update on");
}

TEST(TelemetryMetricFilter, OffThenOnCollapsesToTheBareRoot) {
  TlmMetricFilter f;
  EXPECT_TRUE(f.set(".rend", false));
  EXPECT_TRUE(f.set(".rend", true));
  EXPECT_EQ(f.generation(), 2);
  EXPECT_EQ(f.root().child, nullptr);
  EXPECT_TRUE(f.root().enabled);
}

TEST(TelemetryMetricFilter, WildcardOffThenOneTreeOn) {
  TlmMetricFilter f;
  f.set("*", false);
  expectAnswers(f, {{".tlm.txtime", false}, {".gc.Collect", false}, {"user.metric", false}}, "* off");
  f.set(".tlm", true);
  expectAnswers(f, {{".tlm.txtime", true}, {".tlm", true}, {".gc.Collect", false}, {".tlmx", false}},
                "* off, .tlm on");
}

TEST(TelemetryMetricFilter, SameRuleTwiceReportsNoChange) {
  TlmMetricFilter f;
  EXPECT_TRUE(f.set(".rend", false));
  EXPECT_FALSE(f.set(".rend", false));
  EXPECT_EQ(f.generation(), 1);
}

TEST(TelemetryMetricFilter, CacheSharesCaseAndIsRecomputedAfterAChange) {
  TlmMetricFilter f;
  f.set(".gc", true);
  EXPECT_TRUE(f.isEnabled(".rend.update"));
  EXPECT_TRUE(f.isEnabled(".REND.UPDATE"));
  EXPECT_EQ(f.cacheEntryCount(), 1);
  f.set(".rend", false);
  EXPECT_FALSE(f.isEnabled(".rend.update"));
  // The cache keeps its own copy of the name.
  std::string name = ".rend.text";
  EXPECT_FALSE(f.isEnabled(name.c_str()));
  name.assign(".xxxx.xxxx");
  EXPECT_FALSE(f.isEnabled(".rend.text"));
  EXPECT_GT(f.size(), 15u * 8);
}

// Asked again at the same address, a name is answered as the cache answers it: a new text at that address
// is a new name, a rule changes the answer, and a name too long to be remembered by its address still gets
// the cache's answer.
TEST(TelemetryMetricFilter, RepeatedAddressGetsTheAnswerOfItsCurrentText) {
  TlmMetricFilter f;
  f.set(".rend", false);
  char name[64] = ".rend.update";
  for (int i = 0; i < 3; i++) EXPECT_FALSE(f.isEnabled(name)) << i;
  std::strcpy(name, ".gc.Collect");
  EXPECT_TRUE(f.isEnabled(name));
  std::strcpy(name, ".rend.update");
  EXPECT_FALSE(f.isEnabled(name));
  std::strcpy(name, ".REND.UPDATE");
  EXPECT_FALSE(f.isEnabled(name));  // the cache is case-blind
  f.set(".rend", true);
  EXPECT_TRUE(f.isEnabled(name));
  std::strcpy(name, ".rend.update");
  EXPECT_TRUE(f.isEnabled(name));
  f.set(".rend.update", false);
  EXPECT_FALSE(f.isEnabled(name));

  std::string longName = ".rend." + std::string(60, 'x');
  f.set(".rend", false);
  f.set(longName.c_str(), true);
  for (int i = 0; i < 2; i++) EXPECT_TRUE(f.isEnabled(longName.c_str())) << i;
  longName.back() = 'y';
  EXPECT_FALSE(f.isEnabled(longName.c_str()));
  EXPECT_EQ(f.isEnabled(longName.c_str()), f.lookup(longName.c_str()));
}

}  // namespace
