// IGPURenderInterface: the platform-neutral half of the link between a GL display context and the
// platform's GL surface. It asks the platform player for the display configuration, probes the GL (version,
// vendor, limits, extensions and their entry points), keeps the capability fields the display context and
// the renderer consult, builds the multisample modes per anti-aliasing level (one table for on-screen and
// one for off-screen surfaces) and reports configuration changes as bits. The surfaces themselves are the
// platform half's (`EAGLRenderInterface`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_api.h"
#include "render/gl/device/display_configuration.h"

namespace coreplayer {

struct GLSampleMode {
  int32_t level = 0;
  int32_t samples = 0;
  int32_t coverageSamples = 0;
  int32_t word = 0;
  bool coverage = false;
  bool operator==(const GLSampleMode&) const = default;
};

// One entry of a pixel-format table.
struct GLPixelFormat {
  int32_t red, green, blue, alpha, bitsPerPixel, depth, stencil, samples, coverageSamples, retainedBacking,
      index;
};

// The `GL_VENDOR` classes.
enum GLVendor : int32_t {
  kGLVendorOther = 1,
  kGLVendorNVIDIA = 2,
  kGLVendorQualcomm = 3,
  kGLVendorImagination = 4,
  kGLVendorARM = 5
};
GLVendor glVendorOf(const char* vendor);

// Vendor indices of an extension (its tag): 0 none, 1 core, then the tags in the order they are tried.
enum GLExtensionVendor : int32_t {
  kExtNone = 0,
  kExtCore = 1,
  kExtARB = 2,
  kExtOES = 3,
  kExtEXT = 4,
  kExtNV = 5,
  kExtAPPLE = 6
};

// Change bits of `checkConfiguration`.
inline constexpr uint32_t kConfigNativeHandle = 0x01;
inline constexpr uint32_t kConfigView = 0x02;
inline constexpr uint32_t kConfigVisible = 0x04;
inline constexpr uint32_t kConfigColour = 0x08;
inline constexpr uint32_t kConfigViewClient = 0x10;
inline constexpr uint32_t kConfigSize = 0x20;
inline constexpr uint32_t kConfigNone = 0x80;

// The GL version in a version string: the first "." with a digit on both sides; false when there is none.
bool parseGLVersion(const char* text, int32_t* major, int32_t* minor);

// The extension entry points the last probe kept (process-wide, replaced on every probe).
struct GLExtensionEntryPoints {
  void (*renderbufferStorageMultisample)(host::gfx::GLenum, host::gfx::GLsizei, host::gfx::GLenum,
                                         host::gfx::GLsizei, host::gfx::GLsizei) = nullptr;
  void* renderbufferStorageMultisampleCoverage = nullptr;
  void (*blitFramebuffer)(host::gfx::GLint, host::gfx::GLint, host::gfx::GLint, host::gfx::GLint,
                          host::gfx::GLint, host::gfx::GLint, host::gfx::GLint, host::gfx::GLint,
                          host::gfx::GLbitfield, host::gfx::GLenum) = nullptr;
  void* resolveMultisample = nullptr;
  void (*discardFramebuffer)(host::gfx::GLenum, host::gfx::GLsizei, const host::gfx::GLenum*) = nullptr;
};
GLExtensionEntryPoints& glExtensionEntryPoints();

class GLFramebufferSet;

class IGPURenderInterface {
 public:
  explicit IGPURenderInterface(GPUPlatformPlayer* player) : player_(player) {}
  virtual ~IGPURenderInterface() = default;
  IGPURenderInterface(const IGPURenderInterface&) = delete;
  IGPURenderInterface& operator=(const IGPURenderInterface&) = delete;

  // Answers the surface-lost flag and clears it.
  bool takeSurfaceLost() {
    const bool lost = surfaceLost_;
    surfaceLost_ = false;
    return lost;
  }
  void setSurfaceLost() { surfaceLost_ = true; }

  // The configuration from the platform player (into `record` too), the capability defaults, then platform
  // setup, the probe and the quirks; the level tables. False when any step fails (the shutdown hook runs).
  bool initialize(DisplayConfiguration* record);
  // The step of `initialize` that failed ("configuration", "setup", "probe", "quirks"), or "" while none did.
  const char* failedStep() const { return failedStep_; }
  // The platform player's configuration against the stored one: the change bits (they accumulate until the
  // drawable is made again). No configuration: 0x80, and the drawable is deleted.
  uint32_t checkConfiguration(DisplayConfiguration* record);

  // ---- the platform half
  virtual bool shutdownHook() { return true; }
  virtual const GLPixelFormat* pixelFormats(int32_t kind, int32_t* count) = 0;
  virtual bool setDrawableProperties(int32_t kind, int32_t formatIndex) = 0;
  virtual bool createDrawable() = 0;
  virtual void deleteDrawable() = 0;
  virtual bool makeCurrent() = 0;
  virtual bool multisampleCapable() const { return false; }
  virtual bool attachScreenFramebufferSet(GLFramebufferSet*) { return false; }
  virtual int32_t setPendingSampleCount(int32_t count) { return count; }
  virtual bool present() = 0;
  virtual bool drawableSize(int32_t* width, int32_t* height) = 0;
  virtual bool platformSetup() = 0;
  virtual bool probe();
  virtual bool applyQuirks() = 0;
  virtual void* lookupFunction(const char* name) = 0;

  // The vendor index of "GL_<tag>_<name>" as a whole entry of `extensions` (tags in their order).
  static int32_t extensionVendor(const char* extensions, const char* name);
  // The entry point of `name` followed by the index's tag; none for index 0.
  void* functionFor(const char* name, int32_t vendorIndex);

  // Level tables (0 on-screen, 1 off-screen), levels 0 to 3.
  const GLSampleMode& levelEntry(int32_t level, int32_t table) const;
  void setOffscreenLevel0Samples(int32_t samples) { levels_[1][0].samples = samples; }
  // The multisample modes of the probe, and a mode's level (-1 past the anti-aliasing level count).
  const std::vector<GLSampleMode>& sampleModes() const { return modes_; }
  static int32_t levelOfMode(const GLSampleMode& mode);
  // Rebuilds both tables from the modes (public for tests that give modes of their own).
  void buildLevelTables();
  void setSampleModes(std::vector<GLSampleMode> modes) { modes_ = std::move(modes); }

  GPUPlatformPlayer* platformPlayer() const { return player_; }
  const DisplayConfiguration& configuration() const { return configuration_; }
  uint32_t changeBits() const { return changeBits_; }
  void clearChangeBits() { changeBits_ = 0; }
  int32_t glMajor() const { return major_; }
  int32_t glMinor() const { return minor_; }
  // Virtual so that a test can stand for another vendor's GPU.
  virtual GLVendor vendor() const { return vendor_; }
  const std::string& extensions() const { return extensions_; }
  int32_t word() const { return word_; }
  void setWord(int32_t w) { word_ = w; }

  // ---- capabilities (after initialize and the quirks)
  int32_t antiAliasLevels = 1;
  bool exactColour = false;
  bool exactAlpha = false;
  bool flag = true;
  bool coverageAllowed = false;
  // The first two select on-screen multisampling; the sixth prefers 16-bit textures; the eighth makes
  // colour attachments textures.
  bool rendererFlags[8] = {true, true, false, true, true, false, false, true};
  bool powerOfTwoTextures = false;
  // False where multisampled draws are known to pass the scissor test early (Mesa's llvmpipe lets samples
  // half a pixel before the box's low edges through): a clip would leak into the row and column beside it,
  // so the renderer's programs discard the fragments outside the box on a multisampled target.
  bool multisampleScissorExact = true;
  bool packedDepthStencil = false;
  bool retainedBackingAllowed = false;
  uint8_t defaultClearColour[3] = {255, 255, 255};
  bool lateFlags[2] = {false, true};
  int32_t unpackSubimage = 0;
  int32_t framebufferObjects = 0;
  int32_t framebufferObjectVendor = 0;
  int32_t framebufferBlit = 0;
  int32_t multisample = 0;
  int32_t coverageMultisample = 0;
  int32_t coverageSample = 0;
  int32_t compressedTextureUpdate = 0;
  int32_t framebufferFetch = 0;
  int32_t bgra = 0;
  int32_t bgraTextureFormat = 0;
  int32_t discard = 0;
  int32_t maxTextureSize = 0;
  // The entry-point name the probe chose for multisample renderbuffer storage ("" when none).
  std::string multisampleStorageName;

 protected:
  GPUPlatformPlayer* player_;
  DisplayConfiguration configuration_;
  uint32_t changeBits_ = kConfigNone;
  const char* failedStep_ = "";

 private:
  void setCapabilityDefaults();
  bool surfaceLost_ = false;
  int32_t major_ = 0;
  int32_t minor_ = 0;
  GLVendor vendor_ = kGLVendorOther;
  std::string extensions_;
  std::vector<GLSampleMode> modes_;
  GLSampleMode levels_[2][4];
  int32_t word_ = 0;
};

}  // namespace coreplayer
