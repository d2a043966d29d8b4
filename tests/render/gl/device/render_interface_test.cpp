// The render interface: the probe over the GL's strings, integers and entry points (first over a recorder
// that answers in a driver's place, then on the software driver), the multisample level tables, the
// configuration's change bits and the pixel-format table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/gl/device/eagl_render_interface.h"
#include "tests/render/gl/device/gl_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;
using testing::TestPlatformPlayer;

TEST(GLVersion, TheFirstDotWithDigitsOnBothSidesGivesMajorAndMinor) {
  struct Case {
    const char* text;
    bool found;
    int32_t major, minor;
  } cases[] = {
      {"OpenGL ES 2.0 R-7 build 124.1", true, 2, 0},
      {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
      {"OpenGL ES 3.0", true, 3, 0},
      {"OpenGL ES-CM 1.1", true, 1, 1},
      {"v. .5 x.y 12.34", true, 12, 34},
      {"no version.", false, 0, 0},
      {"", false, 0, 0},
      {nullptr, false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t major = -1, minor = -1;
    EXPECT_EQ(parseGLVersion(c.text, &major, &minor), c.found) << (c.text ? c.text : "(null)");
    EXPECT_EQ(major, c.major) << (c.text ? c.text : "(null)");
    EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "(null)");
  }
}

TEST(GLVendor, FirstMatchWinsAndAnythingElseIsOne) {
  struct Case {
    const char* vendor;
    GLVendor kind;
  } cases[] = {
      {"Imagination Technologies", kGLVendorImagination},
      {"Qualcomm", kGLVendorQualcomm},
      {"Apple Inc.", kGLVendorOther},
      {"Apple Computer, Inc.", kGLVendorImagination},
      {"NVIDIA Corporation", kGLVendorNVIDIA},
      {"ARM", kGLVendorARM},
      {"Mesa", kGLVendorOther},
      {nullptr, kGLVendorOther},
  };
  for (const Case& c : cases) EXPECT_EQ(glVendorOf(c.vendor), c.kind) << (c.vendor ? c.vendor : "(null)");
}

// An interface whose GL is the recorder's answers: no context needed.
class RecordedProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder.answerString(GL_VERSION, "OpenGL ES 2.0 R-7 build 124.1");
    recorder.answerString(GL_VENDOR, "Imagination Technologies");
    recorder.answerString(GL_RENDERER, "PowerVR SGX 543");
    recorder.answerInteger(GL_MAX_TEXTURE_SIZE, 4096);
    recorder.answerInteger(GL_MAX_RENDERBUFFER_SIZE, 2048);
    recorder.answerInteger(GL_MAX_SAMPLES, 4);
  }
  GLCallRecorder recorder{false};
  TestPlatformPlayer player;
};

TEST_F(RecordedProbe, VendorIndicesPickTheEntryPointsAndCapabilities) {
  recorder.answerString(
      GL_EXTENSIONS,
      "GL_APPLE_framebuffer_multisample GL_EXT_shader_framebuffer_fetch "
      "GL_OES_packed_depth_stencil GL_EXT_discard_framebuffer GL_APPLE_texture_format_BGRA8888");
  EAGLRenderInterface ri(&player);
  ASSERT_TRUE(ri.probe());
  EXPECT_EQ(ri.glMajor(), 2);
  EXPECT_EQ(ri.glMinor(), 0);
  EXPECT_EQ(ri.vendor(), kGLVendorImagination);
  EXPECT_EQ(ri.maxTextureSize, 2048) << "the smaller of the two limits";
  EXPECT_EQ(ri.multisample, kExtAPPLE);
  EXPECT_EQ(ri.multisampleStorageName, "glRenderbufferStorageMultisampleAPPLE");
  EXPECT_NE(glExtensionEntryPoints().renderbufferStorageMultisample, nullptr);
  EXPECT_EQ(ri.framebufferFetch, 0) << "only the EXT tag";
  EXPECT_EQ(ri.framebufferObjects, kExtCore) << "no framebuffer_object extension on ES 2: core";
  EXPECT_TRUE(ri.packedDepthStencil);
  EXPECT_EQ(ri.discard, kExtEXT);
  EXPECT_EQ(ri.bgraTextureFormat, kExtAPPLE);
  EXPECT_EQ(ri.framebufferBlit, 0);
  // Modes: none, then 2 to 4 samples (the recorder reports no error for any storage).
  ASSERT_EQ(ri.sampleModes().size(), 4u);
  EXPECT_EQ(ri.sampleModes()[0], GLSampleMode{});
  EXPECT_EQ(ri.sampleModes()[3].samples, 4);
  EXPECT_EQ(recorder.callsNamed("glRenderbufferStorageMultisample").size(), 3u);
  ASSERT_TRUE(ri.applyQuirks());
  EXPECT_EQ(ri.bgraTextureFormat, 0);
  EXPECT_FALSE(ri.powerOfTwoTextures) << "GL 2 never rounds";
  EXPECT_TRUE(ri.discardAfterPresent());
}

TEST_F(RecordedProbe, TheNVTagEnablesFramebufferFetchAndNoExtensionStringFails) {
  recorder.answerString(GL_EXTENSIONS, "GL_NV_shader_framebuffer_fetch");
  EAGLRenderInterface ri(&player);
  ASSERT_TRUE(ri.probe());
  EXPECT_EQ(ri.framebufferFetch, kExtNV);
  EXPECT_EQ(ri.multisample, 0);
  EXPECT_EQ(ri.sampleModes().size(), 1u);
  EXPECT_EQ(ri.discard, 0);

  recorder.answerString(GL_EXTENSIONS, std::nullopt);
  EAGLRenderInterface none(&player);
  EXPECT_FALSE(none.probe());
}

TEST(RenderInterfaceLookup, NamesAnswerTheirCoreFunctionsAndOtherTagsNone) {
  TestPlatformPlayer player;
  EAGLRenderInterface ri(&player);
  for (const char* name :
       {"glRenderbufferStorageMultisampleAPPLE", "glDiscardFramebufferEXT",
        "glRenderbufferStorageMultisample", "glInvalidateFramebuffer", "glBlitFramebuffer"})
    EXPECT_NE(ri.lookupFunction(name), nullptr) << name;
  EXPECT_EQ(ri.lookupFunction("glRenderbufferStorageMultisampleAPPLE"),
            ri.lookupFunction("glRenderbufferStorageMultisample"));
  for (const char* name :
       {"glDiscardFramebufferAPPLE", "glBlitFramebufferNV", "glResolveMultisampleFramebufferAPPLE", ""})
    EXPECT_EQ(ri.lookupFunction(name), nullptr) << name;
  EXPECT_EQ(ri.functionFor("glBlitFramebuffer", 0), nullptr);
  EXPECT_EQ(ri.functionFor("glDiscardFramebuffer", kExtEXT), ri.lookupFunction("glDiscardFramebufferEXT"));
}

TEST(RenderInterfaceModes, LevelOfAMode) {
  struct Case {
    int32_t samples, coverage, level;
  } cases[] = {
      {0, 0, 0},  {1, 1, 0}, {2, 0, 1}, {3, 0, 2}, {4, 1, 2}, {8, 0, 3},  // at most one coverage sample
      {2, 4, 1},  {4, 2, 2}, {6, 3, 3},                                   // two to four
      {4, 8, 2},  {5, 6, 3},                                              // five to eight
      {0, 16, 3},                                                         // more
  };
  for (const Case& c : cases) {
    GLSampleMode mode;
    mode.samples = c.samples;
    mode.coverageSamples = c.coverage;
    EXPECT_EQ(IGPURenderInterface::levelOfMode(mode), c.level) << c.samples << " samples, " << c.coverage;
  }
}

TEST(RenderInterfaceModes, WithTheDeviceFlagsOnScreenHoldsOnlyNoMultisampling) {
  TestPlatformPlayer player;
  EAGLRenderInterface ri(&player);
  ri.antiAliasLevels = 2;
  const bool flags[8] = {false, false, false, true, true, false, false, true};
  std::copy(std::begin(flags), std::end(flags), ri.rendererFlags);
  ri.coverageAllowed = false;
  auto mode = [](int32_t samples, int32_t coverage) {
    GLSampleMode m;
    m.samples = samples;
    m.coverageSamples = coverage;
    return m;
  };
  ri.setSampleModes({mode(0, 0), mode(2, 0), mode(3, 0), mode(4, 0), mode(8, 0), mode(2, 4)});
  ri.buildLevelTables();
  for (int32_t level = 0; level < 4; level++) EXPECT_EQ(ri.levelEntry(level, 0).samples, 0) << level;
  EXPECT_EQ(ri.levelEntry(0, 1).samples, 0);
  EXPECT_EQ(ri.levelEntry(1, 1).samples, 2);
  EXPECT_EQ(ri.levelEntry(2, 1).samples, 4) << "4 replaces 3 at level 2";
  EXPECT_EQ(ri.levelEntry(3, 1).samples, 0) << "level 3 is past the level count: the copy of level 0";
  EXPECT_EQ(ri.levelEntry(1, 1).coverageSamples, 0) << "coverage modes are not allowed";
  // At level 1 fewer samples win among equal coverage counts; a one-sample mode never displaces more.
  ri.rendererFlags[0] = ri.rendererFlags[1] = true;
  ri.coverageAllowed = true;
  ri.setSampleModes({mode(0, 0), mode(2, 4), mode(2, 0), mode(1, 0)});
  ri.buildLevelTables();
  EXPECT_EQ(ri.levelEntry(1, 0).coverageSamples, 4)
      << "a different coverage count replaces only a smaller one";
  EXPECT_EQ(ri.levelEntry(1, 0).samples, 2);
}

TEST(RenderInterfaceConfiguration, ChangeBits) {
  TestPlatformPlayer player;
  EAGLRenderInterface ri(&player);
  DisplayConfiguration record;
  EXPECT_EQ(ri.checkConfiguration(&record) & kConfigNone, 0u);
  struct Case {
    const char* what;
    void (*change)(DisplayConfiguration&);
    uint32_t bits;
  } cases[] = {
      {"nothing", [](DisplayConfiguration&) {}, 0},
      {"size", [](DisplayConfiguration& c) { c.width += 10; }, kConfigSize},
      {"colour bits", [](DisplayConfiguration& c) { c.greenBits = 6; }, kConfigColour},
      {"depth and stencil", [](DisplayConfiguration& c) { c.depthAndStencil = 1; }, kConfigColour},
      {"recreate", [](DisplayConfiguration& c) { c.recreate = 1; }, kConfigView},
      {"visible", [](DisplayConfiguration& c) { c.visible = 0; }, kConfigVisible},
      {"view client", [](DisplayConfiguration& c) { c.viewClient = 1; }, kConfigViewClient},
  };
  for (const Case& c : cases) {
    ri.checkConfiguration(&record);
    ri.clearChangeBits();
    DisplayConfiguration before = player.config;
    c.change(player.config);
    EXPECT_EQ(ri.checkConfiguration(&record), c.bits) << c.what;
    player.config = before;
  }
  ri.checkConfiguration(&record);
  ri.clearChangeBits();
  player.config.width += 1;
  ri.checkConfiguration(&record);
  player.config.redBits = 5;
  EXPECT_EQ(ri.checkConfiguration(&record), kConfigSize | kConfigColour) << "bits accumulate";
  player.hasConfiguration = false;
  EXPECT_EQ(ri.checkConfiguration(&record) & kConfigNone, kConfigNone);
  EXPECT_EQ(ri.drawableRenderbuffer(), 0u) << "the drawable is deleted";
}

TEST(EAGLPixelFormats, TheTablesPattern) {
  const GLPixelFormat* f = eaglPixelFormats();
  for (int32_t i = 0; i < 32; i++) EXPECT_EQ(f[i].index, i);
  EXPECT_TRUE(eaglFormatIsRGB565(7));
  EXPECT_FALSE(eaglFormatRetainsBacking(7));
  EXPECT_EQ(f[7].samples, 1);
  EXPECT_EQ(f[7].depth, 24);
  EXPECT_FALSE(eaglFormatIsRGB565(28)) << "entries 28-31 are RGBA8 drawables";
  EXPECT_EQ(f[28].red, 5);
  EXPECT_EQ(f[28].samples, 4);
  EXPECT_TRUE(eaglFormatRetainsBacking(4));
  EXPECT_TRUE(eaglFormatRetainsBacking(26));
  EXPECT_FALSE(eaglFormatRetainsBacking(25));
  EXPECT_EQ(f[14].depth + f[14].stencil, 0);
  EXPECT_EQ(f[25].depth, 0);
  EXPECT_EQ(f[24].stencil, 8);
}

// The probe on the software driver, for contexts asked at API 2 and at API 3 (Mesa answers both with 3.x).
class SoftwareProbe : public ::testing::TestWithParam<EAGLRenderingAPI> {};

TEST_P(SoftwareProbe, FindsGL3LimitsAMultisampleModeAndTheCoreEntryPoints) {
  TestPlatformPlayer player;
  std::string why;
  if (!testing::makeSoftwareContext(player, GetParam(), &why)) GTEST_SKIP() << "no GL here: " << why;
  EAGLRenderInterface ri(&player);
  DisplayConfiguration record;
  ASSERT_TRUE(ri.initialize(&record));
  EXPECT_EQ(record.width, 64);
  EXPECT_GE(ri.glMajor(), 3);
  GLint textureSize = 0, renderbufferSize = 0;
  gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
  gl().glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
  EXPECT_EQ(ri.maxTextureSize, std::min(textureSize, renderbufferSize));
  bool fourSamples = false;
  for (const GLSampleMode& m : ri.sampleModes()) fourSamples |= m.samples == 4;
  EXPECT_TRUE(fourSamples);
  EXPECT_TRUE(ri.packedDepthStencil);
  EXPECT_EQ(ri.discard, 1);
  EXPECT_NE(glExtensionEntryPoints().discardFramebuffer, nullptr) << "glInvalidateFramebuffer";
  EXPECT_EQ(ri.bgraTextureFormat, 0);
  EXPECT_FALSE(ri.powerOfTwoTextures);
  EXPECT_EQ(ri.antiAliasLevels, 2);
  for (int32_t level = 0; level < 4; level++) EXPECT_EQ(ri.levelEntry(level, 0).samples, 0);
  EXPECT_EQ(ri.levelEntry(2, 1).samples, 4);
  EXPECT_EQ(player.layer->isOpaque(), true) << "set-up makes the layer opaque";
  EAGLContext::setCurrentContext(nullptr);
}

INSTANTIATE_TEST_SUITE_P(APIs, SoftwareProbe,
                         ::testing::Values(kEAGLRenderingAPIOpenGLES2, kEAGLRenderingAPIOpenGLES3));

// The drawable takes storage from the layer and presents into its sink.
TEST(EAGLDrawable, StorageFromTheLayerAndPresentReachesTheSink) {
  TestPlatformPlayer player;
  std::string why;
  if (!testing::makeSoftwareContext(player, kEAGLRenderingAPIOpenGLES3, &why)) GTEST_SKIP() << why;
  auto frames = std::make_shared<CaptureFrameSink>();
  player.layer->setFrameSink(frames);
  EAGLRenderInterface ri(&player);
  DisplayConfiguration record;
  ASSERT_TRUE(ri.initialize(&record));
  ASSERT_TRUE(ri.setDrawableProperties(0, 7));
  EXPECT_EQ(player.layer->drawableProperties().colorFormat, kEAGLColorFormatRGB565);
  ASSERT_TRUE(ri.setDrawableProperties(0, 14));
  EXPECT_EQ(player.layer->drawableProperties().colorFormat, kEAGLColorFormatRGBA8);
  player.config.width = 80;
  EXPECT_EQ(ri.checkConfiguration(&record), kConfigSize);
  ASSERT_TRUE(ri.createDrawable());
  EXPECT_EQ(ri.changeBits(), 0u) << "creating the drawable clears the change bits";
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ri.drawableSize(&w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  GLuint framebuffer = 0;
  gl().glGenFramebuffers(1, &framebuffer);
  gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                 ri.drawableRenderbuffer());
  gl().glClearColor(0, 1, 0, 1);
  gl().glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(ri.present());
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ(frames->last().width, 64);
  EXPECT_EQ(frames->last().pixel(3, 3), 0x00FF00FFu);
  ri.deleteDrawable();
  gl().glDeleteFramebuffers(1, &framebuffer);
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace
}  // namespace coreplayer
