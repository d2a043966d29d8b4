// The extension interface through the shell, end to end: a test bundle with the probe extension's folder
// (descriptor and library movie), whose movie's document class creates a context of the extension, calls its
// function that posts a status event from a std::thread, hears the event on a later turn and disposes the
// context — played by the shell's program, headless, as a subprocess; the extension's directory is a File of
// its folder in the bundle. A second document class of the block
// does the same with a message channel, a worker and an XML document. The program is the shell's own main
// with the probe extension and the document class's block linked in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/ios/e2e/tarro_process.h"
#include "tests/platform/services/extensions/shell/probe_movie.h"
#include "tests/support/movie_builder.h"
#include "tools/bundle/bundle_writer.h"

namespace tarro::e2e {
namespace {

using Bytes = std::vector<uint8_t>;

using ShellExtension = ScratchTest;

TEST_F(ShellExtension, TheDocumentClassHearsAStatusEventPostedFromAnotherThreadAndDisposes) {
  bundle::BundleSpec spec;
  spec.name = "Probe";
  spec.movie = probeMovie();
  bundle::ExtensionSpec extension;
  extension.id = "org.tarro.probe";
  extension.platforms = {{"iPhone-ARM", "libProbe.a", "probeShellInit", ""}};
  spec.extensions.push_back(extension);
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;
  // The extension's library movie: script content with nothing in it.
  const fs::path library =
      fs::path(app) / "META-INF" / "TARRO" / "extensions" / extension.id / "META-INF" / "NEX" / "iPhone-ARM";
  fs::create_directories(library);
  const Bytes bytes = testing::MovieBuilder().fileAttributes(0x08).showFrame().end().plain();
  std::ofstream(library / "library.swf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  TarroRun r = run({"--headless", "--frames", "6", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  EXPECT_TRUE(linesInOrder(lines(r.out + r.err),
                           {"called", "directory " + app + "/META-INF/TARRO/extensions/" + extension.id,
                            "status Probe.Thread status", "disposed"}))
      << r.out << r.err;
}

// Workers and XML through the shell: the document class's channel to its own worker carries an XML text to
// its listener on a later turn, which parses and prints it; a started worker's state reaches its listener
// from the worker's thread.
TEST_F(ShellExtension, TheDocumentClassHearsItsChannelAndItsWorkerAndParsesTheMessage) {
  bundle::BundleSpec spec;
  spec.name = "Workers";
  spec.movie = probeMovie("extprobe.WorkerDocument");
  std::string app, error;
  ASSERT_TRUE(bundle::writeBundle((dir / "bundles").string(), spec, &app, &error)) << error;

  TarroRun r = run({"--headless", "--frames", "6", app});
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
  const std::vector<std::string> got = lines(r.out + r.err);
  EXPECT_TRUE(linesInOrder(
      got, {"primordial true running", "worker new", "received <a>x &amp; y<b /></a>", "channel closed"}))
      << r.out << r.err;
  EXPECT_TRUE(linesInOrder(got, {"worker new", "worker terminated"})) << r.out << r.err;
}

}  // namespace
}  // namespace tarro::e2e
