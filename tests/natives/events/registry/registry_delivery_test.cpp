// What the registry's order means for delivery: priorities from the highest, registration order within one,
// one call per registration, and a dispatch that leaves the event's stop flags as the listeners set them.
#include <gtest/gtest.h>

#include "tests/natives/support/natives_world.h"

namespace natives_testing {
namespace {

using RegistryDeliveryTest = NativesWorld;

TEST_F(RegistryDeliveryTest, PrioritiesFiveZeroFiveDeliverFiveFiveZero) {
  run([&] {
    Atom a = newListener("first"), b = newListener("second"), c = newListener("third");
    keep[2] = object(a), keep[3] = object(b), keep[4] = object(c);
    Atom d = newDispatcher();
    keep[5] = object(d);
    add(d, "change", handlerOf(a), false, 5);
    add(d, "change", handlerOf(b), false, 0);
    add(d, "change", handlerOf(c), false, 5);
    add(d, "change", handlerOf(a), false, 0);  // keeps priority 5: no second call
    Atom e = newEvent("change");
    keep[6] = object(e);
    EXPECT_TRUE(dispatch(d, e));
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "third", "second"}));
  });
}

TEST_F(RegistryDeliveryTest, DispatchNeverClearsTheStopFlags) {
  run([&] {
    Atom a = newListener("a"), b = newListener("b");
    keep[2] = object(a), keep[3] = object(b);
    actions["a"] = [](coreplayer::EventObject* event) { event->stopImmediatePropagation_ = 1; };
    Atom d = newDispatcher();
    keep[4] = object(d);
    add(d, "change", handlerOf(a), false, 1);
    add(d, "change", handlerOf(b));
    Atom e = newEvent("change");
    keep[5] = object(e);
    dispatch(d, e);
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(eventOf(e)->immediatePropagationStopped());
    EXPECT_TRUE(eventOf(e)->propagationStopped());
  });
}

// A listener that keeps the event: the event outlives its dispatch (run under the address sanitizer).
TEST_F(RegistryDeliveryTest, AnEventKeptByAListenerOutlivesTheDispatch) {
  run([&] {
    Atom l = newListener("keeper");
    keep[2] = object(l);
    actions["keeper"] = [this](coreplayer::EventObject* event) { keep[3] = event; };
    Atom d = newDispatcher();
    keep[4] = object(d);
    add(d, "change", handlerOf(l));
    dispatch(d, newEvent("change", false, true));
    collect();
    auto* kept = static_cast<coreplayer::EventObject*>(keep[3]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(text(kept->type()->toAtom()), "change");
    EXPECT_EQ(kept->currentTarget(), object(d));
    EXPECT_TRUE(kept->cancelable());
  });
}

}  // namespace
}  // namespace natives_testing
