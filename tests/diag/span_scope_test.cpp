// The span scope over the telemetry interface: no clock reading without an active session, the open-scope
// count kept whenever a session exists and never below 0, and what the scope writes when it closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/telemetry.h"

namespace {

// Counts clock readings and keeps the spans written, as "name start force" or "name start text".
class CountingTelemetry : public Telemetry {
 public:
  uint64_t now() override { return clock += 10, readings++, clock; }
  using Telemetry::writeSpan;
  void writeSpan(const char* name, uint64_t start, bool force, bool) override {
    spans.push_back(std::string(name) + " " + std::to_string(start) + (force ? " forced" : ""));
  }
  void writeSpanString(const char* name, uint64_t start, const char* value, bool, bool) override {
    spans.push_back(std::string(name) + " " + std::to_string(start) + " " + value);
  }
  uint64_t clock = 0;
  int readings = 0;
  std::vector<std::string> spans;
};

TEST(TelemetrySpanScope, NoSessionOrAnInactiveOneNeverReadsTheClock) {
  { TelemetrySpanScope scope(".none", nullptr); }
  CountingTelemetry t;
  {
    TelemetrySpanScope scope(".inactive", &t, true);
    EXPECT_EQ(t.spanDepth, 1) << "counted while the session exists";
  }
  EXPECT_EQ(t.readings, 0);
  EXPECT_TRUE(t.spans.empty());
  EXPECT_EQ(t.spanDepth, 0);
  reportMetric(&t, ".value", int64_t{1});
  reportMetric(nullptr, ".value", "text");
}

TEST(TelemetrySpanScope, AnActiveSessionGetsTheSpanWithItsStartForceAndText) {
  CountingTelemetry t;
  t.active = true;
  {
    TelemetrySpanScope outer(".outer", &t);
    TelemetrySpanScope inner(".inner", &t, true, "vexil.filters.BlurFilter");
    EXPECT_EQ(t.spanDepth, 2);
  }
  EXPECT_EQ(t.spans, (std::vector<std::string>{".inner 20 vexil.filters.BlurFilter", ".outer 10"}));
  EXPECT_EQ(t.spanDepth, 0);
  { TelemetrySpanScope exit(".exit", &t, true); }
  EXPECT_EQ(t.spans.back(), ".exit 30 forced");
}

TEST(TelemetrySpanScope, AScopeOpenedBeforeTheStartSpansFromZeroAndTheCountStaysAtZero) {
  CountingTelemetry t;
  {
    TelemetrySpanScope early(".early", &t);
    t.setActive(true);
  }
  EXPECT_EQ(t.spans, (std::vector<std::string>{".early 0"}));
  // A restart in between: the count went back to 0, and scopes opened before still close.
  TelemetrySpanScope* open = new TelemetrySpanScope(".open", &t);
  t.spanDepth = 0;
  delete open;
  EXPECT_EQ(t.spanDepth, 0) << "never below 0";
}

}  // namespace
