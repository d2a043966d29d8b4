// The NetGroup operations of an rtmfp connection on a serverless connection on 127.0.0.1 (result texts,
// modes, strategies, capabilities, defaults when nothing runs) and the NetGroup delegate's status records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_test_client.h"
#include "net/p2p/connection/net_group_operations.h"

namespace {

using coreplayer::GroupStatus;
using coreplayer::NetGroupEvents;
using coreplayer::NetGroupOperations;
using rtmfp_test::ConnectionRun;

TEST(NetGroupOperations, ResultAndModeTexts) {
  struct Case {
    int result;
    const char* text;
  } results[] = {{1, "sent"}, {0, "sent"}, {-1, "no route"}, {-2, "error"}, {2, "error"}};
  for (const Case& c : results) EXPECT_STREQ(coreplayer::routingResultText(c.result), c.text) << c.result;
  struct Mode {
    const char* text;
    int32_t mode;
  } modes[] = {
      {"nextIncreasing", 0}, {"nextDecreasing", 1}, {"allNeighbors", 2}, {"NextIncreasing", -1}, {"", -1},
      {nullptr, -1}};
  for (const Mode& m : modes)
    EXPECT_EQ(coreplayer::neighborModeOf(m.text), m.mode) << (m.text ? m.text : "null");
}

TEST(NetGroupOperations, OperationsOnAServerlessGroup) {
  ConnectionRun run;
  NetGroupOperations ops(&run.connection);
  const std::vector<uint8_t> message = {1, 2, 3};
  // Before the connection runs nothing is marshalled: the defaults, except a mode that is refused at once.
  EXPECT_EQ(ops.sendToNeighbor(nullptr, message, "nextIncreasing"), "");
  EXPECT_EQ(ops.sendToNeighbor(nullptr, message, "NextIncreasing"), "error");
  EXPECT_EQ(ops.receiveMode(nullptr), "");
  EXPECT_EQ(ops.replicationStrategy(nullptr), "error");
  EXPECT_EQ(ops.neighborCount(nullptr), 0);
  ASSERT_TRUE(run.start("", 0, "rtmfp:"));
  // Routing and replication, without posting.
  rtmfp::GroupHandle* handle = run.connection.joinGroup("G:01000102", nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ops.receiveMode(handle), "nearest");
  EXPECT_EQ(ops.replicationStrategy(handle), "lowestFirst");
  ops.setReceiveMode(handle, "Exact");
  EXPECT_EQ(ops.receiveMode(handle), "nearest");
  ops.setReceiveMode(handle, "exact");
  EXPECT_EQ(ops.receiveMode(handle), "exact");
  ops.setReplicationStrategy(handle, "RarestFirst");
  EXPECT_EQ(ops.replicationStrategy(handle), "lowestFirst");
  ops.setReplicationStrategy(handle, "rarestFirst");
  EXPECT_EQ(ops.replicationStrategy(handle), "rarestFirst");
  const std::string to(64, 'a');
  EXPECT_EQ(ops.sendToNearest(handle, message, to, &to, nullptr), "error");
  EXPECT_EQ(ops.sendToNeighbor(handle, message, "allNeighbors"), "no route");
  EXPECT_FALSE(ops.post(handle, message));
  EXPECT_EQ(ops.neighborCount(handle), 0);
  EXPECT_EQ(ops.readInfo(handle), std::vector<double>(8, 0.0));
  EXPECT_EQ(ops.localCoverageFrom(handle).size(), 64u);
  EXPECT_EQ(ops.convertPeerIdToGroupAddress(handle, "12"), "");
  EXPECT_EQ(ops.convertPeerIdToGroupAddress(handle, run.connection.nearId()).size(), 64u);
  // A posting group posts.
  rtmfp::GroupHandle* posting = run.connection.joinGroup("G:0103", nullptr, nullptr);
  EXPECT_TRUE(ops.post(posting, message));
  run.connection.leaveGroup(posting);
  run.connection.leaveGroup(handle);
  run.stop();
}

struct Sink : public NetGroupEvents::Sink {
  void pushGroupStatus(GroupStatus status) override { records.push_back(std::move(status)); }
  std::vector<GroupStatus> records;
};

TEST(NetGroupOperations, EachEventBecomesItsRecord) {
  Sink sink;
  NetGroupEvents events(&sink);
  int group = 0;
  const uint8_t data[] = {9, 8};
  struct Case {
    std::function<void()> event;
    uint32_t kind;
    const char* code;
  } cases[] = {
      {[&] { events.onNeighborConnect(nullptr, &group, "aa", "bb"); }, 9, "NetGroup.Neighbor.Connect"},
      {[&] { events.onNeighborDisconnect(nullptr, &group, "aa", "bb"); }, 9, "NetGroup.Neighbor.Disconnect"},
      {[&] { events.onLocalCoverageNotify(nullptr, &group); }, 8, "NetGroup.LocalCoverage.Notify"},
      {[&] { events.onMulticastPublishNotify(nullptr, &group, "s"); }, 7,
       "NetGroup.MulticastStream.PublishNotify"},
      {[&] { events.onMulticastUnpublishNotify(nullptr, &group, "s"); }, 7,
       "NetGroup.MulticastStream.UnpublishNotify"},
      {[&] { events.onPostingNotify(nullptr, &group, data, 2); }, 4, "NetGroup.Posting.Notify"},
      {[&] { events.onSendToNotify(nullptr, &group, "cc", true, data, 2); }, 5, "NetGroup.SendTo.Notify"},
      {[&] { events.onFetchSendNotify(nullptr, &group, 7); }, 0, "NetGroup.Replication.Fetch.SendNotify"},
      {[&] { events.onFetchFailed(nullptr, &group, 7); }, 0, "NetGroup.Replication.Fetch.Failed"},
      {[&] { events.onReplicationRequest(nullptr, &group, 7, 3); }, 1, "NetGroup.Replication.Request"},
      {[&] { events.onFetchResult(nullptr, &group, 7, data, 2); }, 2, "NetGroup.Replication.Fetch.Result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    sink.records.clear();
    c.event();
    ASSERT_EQ(sink.records.size(), 1u);
    const GroupStatus& r = sink.records[0];
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.group, &group);
    const bool carriesData = c.kind == 2 || c.kind == 4 || c.kind == 5;
    EXPECT_EQ(r.data, carriesData ? std::vector<uint8_t>(data, data + 2) : std::vector<uint8_t>());
    EXPECT_EQ(r.index, c.kind <= 2 ? 7u : 0u);
    EXPECT_EQ(r.requestId, c.kind == 1 ? 3 : 0);
    EXPECT_EQ(r.name, c.kind == 7 ? "s" : "");
    EXPECT_EQ(r.neighbor, c.kind == 9 ? "aa" : "");
    EXPECT_EQ(r.from, c.kind == 9 ? "bb" : c.kind == 5 ? "cc" : "");
    EXPECT_EQ(r.fromLocal, c.kind == 5);
  }
  // Without a NetGroup nothing is posted.
  sink.records.clear();
  events.onLocalCoverageNotify(nullptr, nullptr);
  EXPECT_TRUE(sink.records.empty());
}

}  // namespace
