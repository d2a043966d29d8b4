// The platform layer's support objects: the GL extension test, the GL error drain that closes the player on
// an out-of-memory error, and the shader context pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/host/globals/ct_globals.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_globals_platform.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/shader_contexts.h"
#include "render/gl/device/gl_support.h"

namespace ios {
namespace {

using namespace host::gfx;
using coreplayer::drainGLErrors;
using coreplayer::glHasExtension;

TEST(GLSupport, AnExtensionIsAWholeEntryOfTheList) {
  EXPECT_TRUE(glHasExtension("GL_EXT_ab GL_EXT_a", "GL_EXT_a"));
  EXPECT_FALSE(glHasExtension("GL_EXT_ab", "GL_EXT_a"));
  EXPECT_TRUE(glHasExtension("  GL_EXT_a  GL_EXT_b", "GL_EXT_b"));
  EXPECT_FALSE(glHasExtension("GL_EXT_a", ""));
  EXPECT_FALSE(glHasExtension(nullptr, "GL_EXT_a"));
}

TEST(GLSupport, OutOfMemoryRequestsTheCloseOnceAndTheNextEntryCloses) {
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  CTPlayer* player = host->player();
  std::vector<GLenum> queue{GL_OUT_OF_MEMORY, GL_INVALID_ENUM, GL_OUT_OF_MEMORY};
  int reads = 0;
  auto read = [&] {
    const GLenum e = reads < int(queue.size()) ? queue[size_t(reads)] : GL_NO_ERROR;
    reads++;
    return e;
  };
  EXPECT_EQ(drainGLErrors(player, read), GL_OUT_OF_MEMORY) << "the last error";
  EXPECT_EQ(reads, 4) << "drained to GL_NO_ERROR";
  EXPECT_TRUE(player->closeRequested);
  reads = 0;
  queue = {};
  EXPECT_EQ(drainGLErrors(player, read), GL_NO_ERROR);
  bool ran = false;
  player->enter([&] { ran = true; });
  EXPECT_FALSE(ran) << "the entry closes the player instead";
  EXPECT_FALSE(coreplayer::PlatformGlobals::isLivePlayer(player));
  SWFPlayer::destroyInstance();
}

TEST(ShaderContexts, AThreadedJobGetsSeventeenAlignedContexts) {
  for (const bool threaded : {true, false}) {
    ShaderContextPool pool(10, threaded);
    ASSERT_EQ(pool.contexts().size(), threaded ? 17u : 1u);
    for (const ShaderContext& c : pool.contexts()) {
      EXPECT_EQ(c.bytes, size_t(11 * 16 + 2616));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(c.memory) % 16, 0u);
    }
  }
  EXPECT_TRUE(ShaderContextPool(-1, true).contexts().empty());
}

// The platform part of the globals without a configuration directory: it initialises, is the process's,
// reads no file, and its thread slots are each thread's own.
TEST(CTGlobalsPlatformTest, WithoutAConfigurationDirectoryTheGlobalsStillInitialise) {
  host::CTGlobals globals(host::GlobalsOptions{});
  {
    CTGlobalsPlatform platform(globals);
    EXPECT_EQ(platform.limitCount(), 32);
    EXPECT_FALSE(platform.firstSection().initialised());
    ASSERT_TRUE(platform.initPlatform());
    EXPECT_EQ(CTGlobalsPlatform::current(), &platform);
    EXPECT_TRUE(platform.firstSection().initialised());
    EXPECT_TRUE(platform.secondSection().initialised());
    EXPECT_EQ(globals.referenceCount(), 1);
    EXPECT_EQ(globals.configurationReads(), 0) << "no file is read";
    EXPECT_EQ(globals.configurationDirectory(), "");
    EXPECT_FALSE(globals.admin().fullScreenDisable) << "the settings' defaults";
    int here = 0, there = 0;
    CTGlobalsPlatform::threadSlot(0) = &here;
    std::thread([&] { there = CTGlobalsPlatform::threadSlot(0) == nullptr ? 1 : 2; }).join();
    EXPECT_EQ(there, 1) << "another thread's slot is its own";
    EXPECT_EQ(CTGlobalsPlatform::threadSlot(0), &here);
    CTGlobalsPlatform::threadSlot(0) = nullptr;
    platform.shutdownPlatform();
    EXPECT_EQ(CTGlobalsPlatform::current(), nullptr);
    EXPECT_EQ(globals.referenceCount(), 0);
  }
}

}  // namespace
}  // namespace ios
