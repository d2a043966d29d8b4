// NetGroup end to end: three runs of the shell's probe program (which links the NetGroup movie's block,
// net_group_movie/) play the movie headless on the real clock inside one private network namespace that
// the test makes (loopback only, multicast on, a route for 224.0.0.0/4 from 127.0.0.1, the source the members
// learn each other's addresses from), so their IP multicast announcements never reach a real network. Each
// connects serverless, joins the same group, finds the other two through the announcements, posts its own
// message and hears each other's once, with the id its poster was given; its group's NetGroupInfo then
// shows posting data received and no routing or replication.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "netgroup_movie/netgroup_movie_natives.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"

namespace tarro::e2e {
namespace {

const char* const kMembers[] = {"a", "b", "c"};

class NetGroupE2E : public ScratchTest {
 protected:
  NetGroupE2E() { program = TARRO_PROBE_EXE; }
};

// What one member traced: its status and group lines, the id it posted and what it received (message → id).
struct Member {
  std::vector<std::string> traced;
  std::string posted;
  std::map<std::string, std::vector<std::string>> received;
  std::vector<double> rates;  // the eight of the last NetGroupInfo traced
  int count(const std::string& line) const {
    int n = 0;
    for (const std::string& t : traced) n += t == line;
    return n;
  }
};

Member readMember(const fs::path& dir) {
  Member m;
  for (const std::string& line : lines(readFile(dir / "out") + readFile(dir / "err"))) {
    if (line.rfind("status ", 0) == 0 || line.rfind("group ", 0) == 0) m.traced.push_back(line);
    if (line.rfind("posted ", 0) == 0) m.posted = line.substr(7);
    if (line.rfind("info ", 0) == 0) {
      m.rates.clear();
      std::istringstream values(line.substr(5));
      for (double v; values >> v;) m.rates.push_back(v);
    }
    if (line.rfind("received ", 0) == 0) {
      const std::string rest = line.substr(9);
      const size_t space = rest.find(' ');
      if (space != std::string::npos) m.received[rest.substr(0, space)].push_back(rest.substr(space + 1));
    }
  }
  return m;
}

TEST_F(NetGroupE2E, ThreeMembersFindEachOtherAndExchangePostings) {
  if (std::system("unshare -rn true > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "private network namespaces are refused here (unshare -rn)";
  const std::vector<uint8_t> movie =
      support::documentMovie(netgroup_movie::record, "netgrouptest.GroupMovie");
  std::ofstream(dir / "group.swf", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
  std::string script =
      "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 || "
      "exit 77\n";
  for (const char* m : kMembers) {
    fs::create_directories(dir / m);
    script += std::string("(cd ") + m + " && exec '" + program +
              "' --data-dir data --headless --clock real " + "--frames 300 ../group.swf -- message-" + m +
              " > out 2> err) &\n";
  }
  script += "wait\n";
  const TarroRun r = runTarro(dir, {"-rn", "sh", "-c", script}, {}, 120, {}, "/usr/bin/unshare");
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_NE(r.exitCode, 77) << "the namespace's loopback could not be set up: " << r.err;
  std::map<std::string, Member> members;
  for (const char* m : kMembers) members[m] = readMember(dir / m);
  for (const char* m : kMembers) {
    SCOPED_TRACE(m);
    const Member& self = members[m];
    EXPECT_EQ(self.count("status NetConnection.Connect.Success"), 1) << ::testing::PrintToString(self.traced);
    EXPECT_EQ(self.count("status NetGroup.Connect.Success"), 1);
    EXPECT_EQ(self.count("group NetGroup.Neighbor.Connect"), 2);
    EXPECT_EQ(self.posted.size(), 64u) << "the posting's id";
    for (const char* other : kMembers) {
      if (std::string(other) == m) continue;
      const std::string message = std::string("message-") + other;
      auto it = self.received.find(message);
      ASSERT_NE(it, self.received.end()) << message << " never arrived";
      EXPECT_EQ(it->second, std::vector<std::string>{members[other].posted})
          << message << ": once, with its id";
    }
    EXPECT_EQ(self.received.count(std::string("message-") + m), 0u)
        << "its own posting is not delivered to it";
    // The group's rates in the NetGroupInfo's order: postings came in as data, nothing was routed or
    // replicated.
    ASSERT_EQ(self.rates.size(), 8u);
    EXPECT_GT(self.rates[2], 0) << ::testing::PrintToString(self.rates);
    for (size_t k = 4; k < 8; k++)
      EXPECT_EQ(self.rates[k], 0) << k << ": " << ::testing::PrintToString(self.rates);
  }
}

}  // namespace
}  // namespace tarro::e2e
