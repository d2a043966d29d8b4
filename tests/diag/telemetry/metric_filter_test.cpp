// The metric filter's rules: prefixes, exceptions below a prefix, collapse, the wildcard root, reporting
// of changes, and the answer cache.
#include <gtest/gtest.h>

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

}  // namespace
