// The notification centre: synchronous delivery in registration order, sender filters, the three kinds of
// removal, and removal in the middle of a post.
#include "platform/host/ui/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace host::ui {
namespace {

TEST(NotificationCenter, DeliversOnThePostingThreadInRegistrationOrderWithTheSenderFilter) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  std::vector<std::string> got;
  center.addObserver(&got, "Ping",
                     [&](const Notification& n) { got.push_back("any:" + n.userInfo.at("k")); });
  center.addObserver(
      &got, "Ping", [&](const Notification&) { got.push_back("fromA"); }, &senderA);
  center.addObserver(&got, "Pong", [&](const Notification&) { got.push_back("pong"); });

  center.post("Ping", &senderA, {{"k", "1"}});
  EXPECT_EQ(got, (std::vector<std::string>{"any:1", "fromA"})) << "before post returns";
  got.clear();
  center.post("Ping", &senderB, {{"k", "2"}});
  EXPECT_EQ(got, (std::vector<std::string>{"any:2"}));

  // A post from another thread runs the callbacks on that thread.
  std::thread::id callbackThread;
  center.addObserver(nullptr, "Elsewhere",
                     [&](const Notification&) { callbackThread = std::this_thread::get_id(); });
  std::thread::id poster;
  std::thread t([&] {
    poster = std::this_thread::get_id();
    center.post("Elsewhere");
  });
  t.join();
  EXPECT_EQ(callbackThread, poster);
}

TEST(NotificationCenter, RemovalByTokenObserverOrNameAndDuringAPost) {
  NotificationCenter center;
  int self = 0, peer = 0;
  std::vector<std::string> got;
  ObserverToken one = center.addObserver(&self, "A", [&](const Notification&) { got.push_back("self.A.1"); });
  center.addObserver(&self, "A", [&](const Notification&) { got.push_back("self.A.2"); });
  center.addObserver(&self, "B", [&](const Notification&) { got.push_back("self.B"); });
  center.addObserver(&peer, "B", [&](const Notification&) { got.push_back("peer.B"); });

  center.removeObserver(one);
  center.post("A");
  EXPECT_EQ(got, (std::vector<std::string>{"self.A.2"}));
  got.clear();
  center.removeObserver(&self, "A");
  center.post("A");
  center.post("B");
  EXPECT_EQ(got, (std::vector<std::string>{"self.B", "peer.B"}));
  got.clear();
  center.removeObserver(&self);
  center.post("B");
  EXPECT_EQ(got, (std::vector<std::string>{"peer.B"}));
  got.clear();

  // An observer that an earlier callback of the same post removes is not called; one added during a post
  // waits for the next post.
  int later = 0;
  center.addObserver(&self, "C", [&](const Notification&) {
    got.push_back("first");
    center.removeObserver(&later);
    center.addObserver(&self, "C", [&](const Notification&) { got.push_back("added"); });
  });
  center.addObserver(&later, "C", [&](const Notification&) { got.push_back("removed"); });
  center.post("C");
  EXPECT_EQ(got, (std::vector<std::string>{"first"}));
}

}  // namespace
}  // namespace host::ui
