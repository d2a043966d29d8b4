// The statistics snapshots' texts: every value after its label in the class's own order (NetStreamInfo's
// buffer lengths before its byte lengths, its round trip labelled "srtt"), single spaces, no trailing space,
// and the getters reading back what the constructor stored.
#include <string>

#include "tests/scripts/platform/platform_world.h"

namespace scripts_platform::testing {
namespace {

class NetStatisticsTest : public MovieWorld {
 protected:
  Atom make(const char* cls, int count) {
    korvex::ClassClosure* c = classNamed(cls);
    Atom argv[21] = {c->toAtom()};
    for (int i = 1; i <= count; ++i) argv[i] = integer(i);
    return c->construct(count, argv);
  }
};

TEST_F(NetStatisticsTest, EachSnapshotPrintsItsLabelsInItsOrder) {
  run([&] {
    Atom group = make("vexil.net::NetGroupInfo", 8);
    EXPECT_EQ(text(call(group, "toString")),
              "postingSendDataBytesPerSecond=1 postingSendControlBytesPerSecond=2 "
              "postingReceiveDataBytesPerSecond=3 postingReceiveControlBytesPerSecond=4 "
              "routingSendBytesPerSecond=5 "
              "routingReceiveBytesPerSecond=6 objectReplicationSendBytesPerSecond=7 "
              "objectReplicationReceiveBytesPerSecond=8");
    EXPECT_EQ(number(get(group, "routingReceiveBytesPerSecond")), 6);

    Atom multicast = make("vexil.net::NetStreamMulticastInfo", 19);
    std::string m = text(call(multicast, "toString"));
    EXPECT_EQ(m.rfind("sendDataBytesPerSecond=1 sendControlBytesPerSecond=2 ", 0), 0u) << m;
    EXPECT_NE(m.find(" fragmentsRequestedFromPeers=12 sendControlBytesPerSecondToServer=13 "),
              std::string::npos)
        << m;
    EXPECT_EQ(m.substr(m.size() - 36), " fragmentsReceivedFromIPMulticast=19") << m;
    EXPECT_EQ(number(get(multicast, "bytesReceivedFromServer")), 15);

    Atom stream = make("vexil.net::NetStreamInfo", 20);
    std::string s = text(call(stream, "toString"));
    EXPECT_NE(s.find(" droppedFrames=11 audioBufferLength=15 videoBufferLength=16 dataBufferLength=17 "
                     "audioBufferByteLength=12 videoBufferByteLength=13 dataBufferByteLength=14 srtt=18 "),
              std::string::npos)
        << s;
    EXPECT_EQ(s.substr(s.size() - 66), " metaData=null xmpData=null uri=null resourceName=null isLive=true")
        << s;
    EXPECT_EQ(number(get(stream, "SRTT")), 18);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
