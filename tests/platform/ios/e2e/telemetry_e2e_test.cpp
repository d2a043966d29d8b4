// Telemetry end to end: the probe program (which links the telemetry movie's block,
// tests/platform/ios/e2e/telemetry_movie/) runs a bundle headless on the virtual clock whose ".telemetry.cfg"
// names a listener of this test on 127.0.0.1 and allows the allocation traces. The root movie's
// EnableTelemetry tag carries the digest of the configured password; its script makes Gizmos every frame.
// The listener decodes what the player sent as the profiling peer would, and sends a command the script
// answers.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "telemetry_movie/telemetry_movie_natives.h"
#include "tests/diag/telemetry/telemetry_peer.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/support/document_movie.h"
#include "tests/support/loopback_listener.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

constexpr int kPeerWaitMs = 60000;
constexpr const char* kPassword = "gizmo-profiler";

class TelemetryE2E : public ScratchTest {
 protected:
  TelemetryE2E() { program = TARRO_PROBE_EXE; }

  // The bundle of the telemetry movie, whose EnableTelemetry tag carries the password's digest, with the
  // telemetry file's lines.
  std::string bundleWith(const std::string& config) {
    std::vector<uint8_t> enable = {0, 0};
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t*>(kPassword), std::char_traits<char>::length(kPassword), digest);
    enable.insert(enable.end(), digest, digest + sizeof digest);
    bundle::BundleSpec spec;
    spec.name = "Telemetry";
    spec.movie = support::documentMovie(telemetry_movie::record, "telemetrytest.TelemetryMovie", 23, 0, 0,
                                        {{93, enable}});
    std::string app, error;
    EXPECT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;
    std::ofstream(app + "/.telemetry.cfg") << config << "TelemetryPassword=" << kPassword << "\n";
    return app;
  }
};

// Hands each chunk the peer reads to `chunk` until the player closes the connection (or `chunk` answers
// false).
template <class Chunk>
void readUntilClosed(int fd, Chunk&& chunk) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPeerWaitMs) != 1) return;
    uint8_t buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0 || !chunk(tlmtest::Bytes(buffer, buffer + n))) return;
  }
}

double metricNumber(const diag::TlmValue* v) {
  if (!v) return -1;
  return v->type() == diag::kTlmInteger ? double(v->asInt()) : v->asDouble();
}

// A reply's error as "code message", or "".
std::string errorText(const diag::TlmValue* error) {
  if (!error || error->type() != diag::kTlmObject) return "";
  auto* e = static_cast<diag::TlmGenericObject*>(error->asCounted());
  const char* message = e->sealedValue(1).asText();
  return std::to_string(int(metricNumber(&e->sealedValue(0)))) + " " + (message ? message : "");
}

// The allocation traces start with the detailed metrics; the movie's Gizmos are reported with their class,
// and the telemetry overhead counts the memory sampler's stack store.
TEST_F(TelemetryE2E, AllocationTracesReportTheMoviesObjects) {
  support::LoopbackListener listener;
  ASSERT_TRUE(listener.listening());
  tlmtest::Bytes received;
  std::thread peer([&] {
    const int fd = listener.accept(kPeerWaitMs);
    if (fd < 0) return;
    readUntilClosed(fd, [&](const tlmtest::Bytes& bytes) {
      received.insert(received.end(), bytes.begin(), bytes.end());
      return true;
    });
    ::close(fd);
  });
  const std::string app = bundleWith("TelemetryAddress=127.0.0.1:" + std::to_string(listener.port()) +
                                     "\nScriptObjectAllocationTraces=1\n");
  TarroRun r = run({"--headless", "--frames", "40", app});
  peer.join();
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find("Error #"), std::string::npos) << r.out << r.err;
  ASSERT_FALSE(received.empty()) << r.out << r.err;

  tlmtest::Peer decoder;
  std::vector<tlmtest::Message> messages = decoder.decode(received);
  bool started = false;
  int gizmos = 0;
  double overheadKB = 0;
  for (const tlmtest::Message& m : messages) {
    const diag::TlmValue* value = m.member("value");
    if (m.name == ".tlm.category.start" && value && value->asText() &&
        std::string(value->asText()) == "alloctraces")
      started = true;
    if (m.name == ".memory.newObject") {
      auto* record = static_cast<diag::TlmGenericObject*>(value->asCounted());
      const char* type = record->sealedValue(4).asText();
      if (type && std::string(type) == "[object Gizmo]") gizmos++;
    }
    if (m.name == ".mem.telemetry.overhead") overheadKB = std::max(overheadKB, metricNumber(value));
  }
  EXPECT_TRUE(started);
  EXPECT_GE(gizmos, 10) << "ten a frame";
  // The stack store's first chunk alone is 300 000 words.
  EXPECT_GE(overheadKB, 300000.0 * 4 / 1024);
}

// The script's own metric reaches the peer; the peer's "ping" is answered by the script's handler.
TEST_F(TelemetryE2E, TheScriptsMetricAndCommandReachThePeer) {
  support::LoopbackListener listener;
  ASSERT_TRUE(listener.listening());
  bool metric = false, asked = false;
  // Each reply as {result, error type, id}, read while the decoder holds it.
  struct Reply {
    double result;
    int errorType;
    double id;
    std::string error;
  };
  std::vector<Reply> replies;
  std::thread peer([&] {
    const int fd = listener.accept(kPeerWaitMs);
    if (fd < 0) return;
    tlmtest::Peer decoder;
    readUntilClosed(fd, [&](const tlmtest::Bytes& bytes) {
      for (tlmtest::Message& m : decoder.decode(bytes)) {
        const diag::TlmValue* value = m.member("value");
        if (m.cls == ".value" && m.name == "m" && metricNumber(value) == 5) metric = true;
        if (m.cls == ".response")
          replies.push_back({metricNumber(m.member("result")),
                             m.member("error") ? int(m.member("error")->type()) : -1,
                             metricNumber(m.member("id")), errorText(m.member("error"))});
      }
      if (!metric || asked) return true;
      asked = true;
      tlmtest::PeerEnd request;
      request.request("ping", {}, 3);
      return ::write(fd, request.toSend.data(), request.toSend.size()) == ssize_t(request.toSend.size());
    });
    ::close(fd);
  });
  const std::string app = bundleWith("TelemetryAddress=127.0.0.1:" + std::to_string(listener.port()) + "\n");
  TarroRun r = run({"--headless", "--frames", "300", app});
  peer.join();
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find("Error #"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(metric) << "the .value {m, 5}";
  // Without a debugger the trace levels read 0, setting one changes nothing, and there is no listener.
  EXPECT_TRUE(linesInOrder(lines(r.out + r.err), {"levels 0 0 null"}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].result, 42);
  EXPECT_EQ(replies[0].errorType, diag::kTlmNull) << replies[0].error;
  EXPECT_EQ(replies[0].id, 3);
}

}  // namespace
}  // namespace tarro::e2e
