// Multicast streams of a group in process: how a publisher cuts messages into fragments, how a parameter
// record is read, the availability message, where a late subscriber starts, the push limit, a stream
// delivered in order and whole at two subscribers, also with datagram loss (fetching fills the gaps), and the
// publisher's heartbeat.
#include <gtest/gtest.h>

#include <random>

#include "group_test_world.h"
#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/multicast_stream.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::MulticastPublisher;
using rtmfp::MulticastStream;
using rtmfp_test::Bytes;
using rtmfp_test::GroupWorld;
using rtmfp_test::vlu;

TEST(MulticastStreamTest, PublishingCutsMessagesIntoFragments) {
  struct Case {
    uint32_t length;
    std::vector<std::pair<uint8_t, size_t>> fragments;  // flags, size
  } cases[] = {
      {2049, {{0x30, 683}, {0x10, 683}, {0x00, 683}}},
      {1024, {{0x20, 1024}}},
      {1025, {{0x30, 512}, {0x00, 513}}},
      {0, {{0x20, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    GroupWorld world(1);
    MulticastPublisher* publisher = world.mesh(0)->publishStream();
    ASSERT_NE(publisher, nullptr);
    const Bytes message(c.length, 'm');
    ASSERT_TRUE(publisher->publish(message.data(), c.length));
    for (size_t i = 0; i < c.fragments.size(); ++i) {
      const rtmfp::MulticastFragment* f = publisher->fragment(1 + i);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->flags, c.fragments[i].first);
      EXPECT_EQ(f->data.size(), c.fragments[i].second);
      EXPECT_EQ(f->remaining, c.fragments.size() - 1 - i);
    }
    EXPECT_EQ(publisher->fragment(1 + c.fragments.size()), nullptr);
    publisher->release();
  }
}

Bytes parameterRecord(const std::vector<std::pair<uint64_t, Bytes>>& options) {
  rtmfp::ByteBuffer out(nullptr, 0, rtmfp::ByteBuffer::kGrowable);
  const uint8_t type = 0x21;
  out.appendBytes(&type, 1);
  for (const auto& [t, value] : options)
    rtmfp::appendOption(t, value.data(), static_cast<uint32_t>(value.size()), &out);
  return Bytes(out.data(), out.data() + out.length());
}

TEST(MulticastStreamTest, ParameterRecords) {
  const Bytes id{'s', 't'};
  struct Case {
    const char* name;
    Bytes record;
    bool parses;
    uint32_t window;
    uint32_t idle;
    uint32_t pushLimit;
  } cases[] = {
      {"window and idle limit bounded", parameterRecord({{1, id}, {3, vlu(10)}, {4, vlu(600000)}}), true, 40,
       450000, 0},
      {"push neighbours", parameterRecord({{1, id}, {2, {}}, {3, vlu(9000)}}), true, 9000, 120000, 4},
      {"no stream ID", parameterRecord({{3, vlu(9000)}}), false, 0, 0, 0},
      {"two stream IDs", parameterRecord({{1, id}, {1, id}}), false, 0, 0, 0},
      {"wrong first byte", Bytes{0x20, 0x03, 0x01, 's', 't'}, false, 0, 0, 0},
      {"malformed option", Bytes{0x21, 0x05, 0x01}, false, 0, 0, 0},
  };
  GroupWorld world(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* subscriber = new rtmfp::MulticastSubscriber(world.mesh(0));
    EXPECT_EQ(subscriber->parseParameters(c.record.data(), static_cast<uint32_t>(c.record.size())), c.parses);
    if (c.parses) {
      EXPECT_EQ(subscriber->streamId(), id);
      EXPECT_EQ(subscriber->windowDuration(), c.window);
      EXPECT_EQ(subscriber->idleLimit(), c.idle);
      EXPECT_EQ(subscriber->pushNeighborLimit(), c.pushLimit);
      EXPECT_EQ(subscriber->parameters(), c.record);
    }
    subscriber->close();
    subscriber->release();
  }
}

TEST(MulticastStreamTest, AvailabilityListsTheHighestThenABitmapBelowIt) {
  GroupWorld world(1);
  auto* subscriber = new rtmfp::MulticastSubscriber(world.mesh(0));
  const Bytes record = parameterRecord({{1, {'a'}}});
  ASSERT_TRUE(subscriber->parseParameters(record.data(), static_cast<uint32_t>(record.size())));
  for (uint8_t sequence : {96, 98, 100}) {
    const Bytes fragment{0x20, sequence, 'x'};
    subscriber->injectFragment(fragment.data(), static_cast<uint32_t>(fragment.size()));
  }
  EXPECT_EQ(rtmfp_test::toHex(subscriber->availabilityMessage(0)), "22640a");
  // Above a low mark of 99 only 100 is left.
  EXPECT_EQ(rtmfp_test::toHex(subscriber->availabilityMessage(99)), "2264");
  subscriber->close();
  subscriber->release();
}

TEST(MulticastStreamTest, LateSubscriberStartsWhereItFirstHearsOfTheStream) {
  GroupWorld world(2);
  world.joinPair();
  const Bytes record = parameterRecord({{1, {'l', 'a', 't', 'e'}}});
  MulticastStream* stream =
      world.mesh(0)->addAnnouncedStream(record.data(), static_cast<uint32_t>(record.size()));
  ASSERT_NE(stream, nullptr);
  rtmfp::MulticastNeighborState* state = stream->stateFor(world.neighbor(0, 1), true);
  ASSERT_NE(state, nullptr);
  rtmfp::RangeSet announced;
  announced.add(5000);
  stream->onAvailability(state, announced);
  EXPECT_EQ(stream->deliveryPoint(), 5000u);
  for (uint64_t sequence : {4999u, 5000u, 5001u}) {
    Bytes fragment{0x20};
    uint8_t v[10];
    fragment.insert(fragment.end(), v, v + rtmfp::encodeVlu(sequence, v));
    fragment.push_back(static_cast<uint8_t>(sequence));
    stream->injectFragment(fragment.data(), static_cast<uint32_t>(fragment.size()));
  }
  const auto& got = world.node(0).streamMessages;
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 5000u);
  EXPECT_EQ(got[1].first, 5001u);
}

TEST(MulticastStreamTest, PushGoesToTheFirstEligibleStatesUpToTheLimit) {
  GroupWorld world(7);
  world.introduceAllToFirst();
  world.net().advance(20000);
  ASSERT_EQ(world.mesh(0)->neighborCount(), 6u);
  MulticastPublisher* publisher = world.mesh(0)->publishStream();
  ASSERT_EQ(publisher->pushNeighborLimit(), 4u);
  publisher->attachStates();
  ASSERT_EQ(publisher->allStates().size(), 6u);
  world.net().advance(1000);
  for (rtmfp::MulticastNeighborState* s : publisher->allStates()) s->peerPush.assign(8, true);
  const Bytes message(100, 'p');
  publisher->publish(message.data(), 100);
  EXPECT_EQ(publisher->fragmentsPushedToPeers, 4u);
  EXPECT_EQ(publisher->bytesPushedToPeers, 400u);
  // The first four states of the list got it, the last two did not.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(publisher->allStates()[i]->dataSend != nullptr, i < 4) << i;
  publisher->release();
}

TEST(MulticastStreamTest, StreamArrivesInOrderAndWholeAtTwoSubscribers) {
  for (double loss : {0.0, 0.05}) {
    SCOPED_TRACE(loss);
    // Outlives the world, whose datagrams it decides on until the end.
    std::mt19937 random(3);
    GroupWorld world(3);
    world.introduceAllToFirst();
    world.net().advance(20000);
    world.net().dropIf = [&random, loss](const rtmfp_test::Datagram&, int) {
      return std::uniform_real_distribution<double>(0, 1)(random) < loss;
    };
    MulticastPublisher* publisher = world.mesh(0)->publishStream();
    std::vector<Bytes> sent;
    for (int i = 0; i < 40; ++i) {
      Bytes message(200 + 97 * i, static_cast<uint8_t>(i));
      sent.push_back(message);
      publisher->publish(message.data(), static_cast<uint32_t>(message.size()));
      // The subscribers learn of the stream with its first fragment, and start there.
      world.net().advance(i == 0 ? 3000 : 100);
    }
    world.net().advance(30000);
    for (int i : {1, 2}) {
      SCOPED_TRACE(i);
      std::vector<Bytes> got;
      for (const auto& m : world.node(i).streamMessages) got.push_back(m.bytes);
      ASSERT_EQ(world.node(i).streams.size(), 1u);
      const MulticastStream* stream = world.node(i).streams[0];
      SCOPED_TRACE(testing::Message() << "received " << stream->fragmentsReceived() << " delivery point "
                                      << stream->deliveryPoint() << " highest " << stream->highestKnown());
      ASSERT_EQ(got.size(), sent.size());
      EXPECT_TRUE(got == sent);
    }
    world.net().dropIf = nullptr;
    publisher->release();
  }
}

TEST(MulticastStreamTest, APublisherSilentForItsHeartbeatPeriodSendsAnEmptyFragment) {
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip);
    GroupWorld world(1);
    MulticastPublisher* publisher = world.mesh(0)->publishStream();
    publisher->setHeartbeat(60000, skip);
    const Bytes message(10, 'm');
    publisher->publish(message.data(), 10);
    world.net().advance(59000);
    EXPECT_EQ(publisher->nextSequence(), 2u) << "not within the period";
    world.net().advance(1500);
    const rtmfp::MulticastFragment* beat = publisher->fragment(2);
    ASSERT_NE(beat, nullptr);
    EXPECT_EQ(beat->flags, skip ? 0x22 : 0x20);
    EXPECT_TRUE(beat->data.empty());
    // A message restarts the count: the next beat comes a whole period after it.
    world.net().advance(30000);
    publisher->publish(message.data(), 10);
    world.net().advance(59000);
    EXPECT_EQ(publisher->nextSequence(), 4u);
    world.net().advance(1500);
    EXPECT_EQ(publisher->nextSequence(), 5u);
    // Unpublishing ends the beats after the end-of-stream fragment.
    publisher->unpublish();
    EXPECT_EQ(publisher->fragment(5)->flags, 0x21);
    world.net().advance(200000);
    EXPECT_EQ(publisher->nextSequence(), 6u);
    publisher->release();
  }
}

}  // namespace
