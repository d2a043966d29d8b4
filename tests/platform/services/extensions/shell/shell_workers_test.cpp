// Script workers through the shell, end to end: a bundle whose document class starts a worker from its own
// movie's bytes, talks to it over two message channels and terminates it, played by the shell's program
// (with the probe movie's block linked in), headless, as a subprocess. Also built under ThreadSanitizer,
// where the program runs the worker's thread beside the main one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/platform/services/extensions/shell/probe_movie.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

using ShellWorkers = ScratchTest;

// A worker runs its code: the main program's document class starts a worker from its own movie's bytes,
// which runs the same class as a worker (not primordial, running), takes its two channels from shared
// properties and answers the object sent to it with a new one and a shared property of its own; the main
// program's blocking receive gets the answer, it reads the property, tells the worker to spin in an endless
// loop and terminates it while it spins: the worker ends. Code that is no playable movie ends its worker
// without running anything and without harm to the main program; a worker runs a worker of its own; a
// worker's stack overflow is its own script error; a worker that terminates itself ends. The "workerState"
// events (running, then terminated) reach the main program on later turns. A worker still running when the
// application ends is stopped and joined: the program ends normally.
TEST_F(ShellWorkers, AWorkerRunsItsOwnMovieAndAnswersOverItsChannel) {
  bundle::BundleSpec spec;
  spec.name = "RoundTrip";
  spec.movie = probeMovie("extprobe.WorkerRoundTrip");
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;

  TarroRun r = run({"--headless", "--frames", "6", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  const std::vector<std::string> got = lines(r.out + r.err);
  EXPECT_TRUE(
      linesInOrder(got, {"primordial true", "worker new", "reply 21 worker", "shared 20", "terminate true",
                         "ended terminated", "broken terminated", "broken terminated", "broken terminated",
                         "state terminated", "state terminated"}))
      << r.out << r.err;
  EXPECT_TRUE(linesInOrder(got, {"serving running false", "reply 21 worker"})) << r.out << r.err;
  // The worker's stage cannot change its display: its orientation is the default one, with no list of
  // supported ones, and it has neither stage videos nor Stage3D layers. The main stage has the one stage
  // video of the shell's video plane and one Stage3D layer, each in a fixed vector, the same on every read.
  EXPECT_TRUE(linesInOrder(got, {"worker stage default null 0 0", "reply 21 worker"})) << r.out << r.err;
  EXPECT_TRUE(linesInOrder(got, {"main stage 1 1 true true [object Stage3D]", "worker new"}))
      << r.out << r.err;
  // Made without the application's privileges, the worker gets no more than the sandbox it was granted.
  EXPECT_TRUE(linesInOrder(got, {"main sandbox application", "worker sandbox localWithNetwork"}))
      << r.out << r.err;
  // A worker starts, asks and terminates a worker of its own. A worker's endless recursion is a stack
  // overflow error on its own thread, after which it goes on; a worker that terminates itself gets no further
  // than that call, and ends.
  EXPECT_TRUE(linesInOrder(got, {"broken terminated", "nested 2", "nested child terminated", "deep",
                                 "Error: Error #1023", "quitting", "quitter terminated"}))
      << r.out << r.err;
  EXPECT_EQ(std::count(got.begin(), got.end(), "still here"), 0) << r.out << r.err;
  // Started just before, it may be running already.
  EXPECT_TRUE(linesInOrder(got, {"broken terminated", "lingering new"}) ||
              linesInOrder(got, {"broken terminated", "lingering running"}))
      << r.out << r.err;
  // Text without a movie's signature ends its worker before it runs (one event); the two others run their
  // set-up first (two events each).
  EXPECT_EQ(std::count(got.begin(), got.end(), "broken state terminated"), 5) << r.out << r.err;
  EXPECT_EQ(std::count(got.begin(), got.end(), "state terminated"), 2) << "running, then terminated";
}

// A worker made with the application's privileges runs in the application's sandbox and reads the files of
// the application's directory as the main program does, through File and FileStream and as an "app:" URL;
// one made without them runs in the sandbox it was granted, where neither reaches the application's files
// (a SecurityError, and a "securityError" event for the load), and a worker it makes with the privileges
// flag gets no more than that sandbox.
TEST_F(ShellWorkers, APrivilegedWorkerReadsTheApplicationsFilesAndAPlainOneCannot) {
  bundle::BundleSpec spec;
  spec.name = "Privileged";
  spec.movie = probeMovie("extprobe.PrivilegedWorker");
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;
  std::ofstream(app + "/data.txt") << "hello";

  TarroRun r = run({"--headless", "--frames", "4", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  const std::vector<std::string> got = lines(r.out + r.err);
  EXPECT_TRUE(linesInOrder(
      got, {"main read hello", "main stored main", "privileged sandbox application",
            "privileged url app:/data.txt", "privileged read hello", "privileged stored privileged",
            "privileged loaded hello", "privileged done", "plain sandbox localWithNetwork",
            "plain error 3001", "plain load securityError", "plain done"}))
      << r.out << r.err;
  // A worker without the application's privileges cannot give them to a worker of its own.
  EXPECT_TRUE(
      linesInOrder(got, {"plain error 3001", "escalated sandbox localWithNetwork", "escalated error 3001",
                         "escalated load securityError", "escalated done", "plain done"}))
      << r.out << r.err;
  EXPECT_EQ(std::count(got.begin(), got.end(), "escalated read hello"), 0) << r.out << r.err;
}

}  // namespace
}  // namespace tarro::e2e
