#include "player/core/net/proxy_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace coreplayer {
namespace {

ProxyAttribute* pair(const char* name, const char* value, ProxyAttribute* next = nullptr) {
  auto* p = new ProxyAttribute;
  p->name.assignCString(name);
  p->value.assignCString(value);
  p->next = next;
  return p;
}

TEST(ProxyInfoCopy, TheCopyOwnsItsTextsAndChainAndBelongsToNoList) {
  // A discovery list of two entries; the first, in the middle of nothing, has three pairs.
  auto* second = new ProxyInfo;
  second->proxy.assignCString("other");
  auto* first = new ProxyInfo;
  first->proxy.assignCString("proxy.example");
  first->port = 8080;
  first->timestamp = 11;
  first->wait = -2;
  first->affinity = 3;
  first->attributes = pair("zone", "a", pair("empty", "", pair("uri", "rtmp://x")));
  first->next = second;

  std::unique_ptr<ProxyInfo> copy(new ProxyInfo(*first));
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(std::string(copy->proxy.c_str()), "proxy.example");
  EXPECT_NE(copy->proxy.data(), first->proxy.data());
  EXPECT_EQ(copy->port, 8080u);
  EXPECT_EQ(copy->timestamp, 11);
  EXPECT_EQ(copy->wait, -2);
  EXPECT_EQ(copy->affinity, 3);
  ProxyAttribute* originals = first->attributes;
  // The whole list goes away, as when the discovery is destroyed.
  delete first;
  delete second;
  const char* expected[][2] = {{"zone", "a"}, {"empty", ""}, {"uri", "rtmp://x"}};
  ProxyAttribute* p = copy->attributes;
  for (const auto& e : expected) {
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, originals);
    EXPECT_STREQ(p->name.c_str(), e[0]);
    EXPECT_STREQ(p->value.c_str(), e[1]);
    EXPECT_FALSE(p->value.isUnset());
    p = p->next;
  }
  EXPECT_EQ(p, nullptr);
}

TEST(ProxyInfoCopy, UnsetAndAbsentStayThatWay) {
  ProxyInfo bare;
  std::unique_ptr<ProxyInfo> copy(new ProxyInfo(bare));
  EXPECT_TRUE(copy->proxy.isUnset());
  EXPECT_EQ(copy->attributes, nullptr);
  EXPECT_EQ(copy->port, ProxyInfo::kNoPort);
}

TEST(ProxyInfoCopy, ALongChainCopiesWithoutRecursion) {
  ProxyInfo entry;
  for (int i = 0; i < 200000; i++) entry.attributes = pair("k", "v", entry.attributes);
  ProxyInfo copy(entry);
  int n = 0;
  for (ProxyAttribute* p = copy.attributes; p; p = p->next) n++;
  EXPECT_EQ(n, 200000);
}

// Deleting an entry deletes each of its pairs once, from the first, each already unlinked when it goes; an
// entry without pairs touches none, and the entry's `next` is never followed.
TEST(ProxyInfoDeletion, PairsGoOnceEachFromTheFirst) {
  struct Recorded : ProxyAttribute {
    Recorded(std::vector<std::string>* log, ProxyInfo* owner) : log(log), owner(owner) {}
    ~Recorded() override {
      log->push_back(name.c_str() + std::string(owner->attributes == this ? " linked" : ""));
    }
    std::vector<std::string>* log;
    ProxyInfo* owner;
  };
  std::vector<std::string> log;
  auto* entry = new ProxyInfo;
  auto* untouched = new ProxyInfo;
  entry->next = untouched;
  ProxyAttribute** tail = &entry->attributes;
  for (const char* key : {"a", "b", "c"}) {
    auto* p = new Recorded(&log, entry);
    p->name.assignCString(key);
    *tail = p;
    tail = &p->next;
  }
  delete entry;
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  log.clear();
  delete untouched;  // still whole: it was never followed
  EXPECT_TRUE(log.empty());
}

TEST(ProxyDiscoveryPolicy, OffByDefault) {
  EXPECT_FALSE(ProxyDiscoveryPolicy::enabled());
}

}  // namespace
}  // namespace coreplayer
