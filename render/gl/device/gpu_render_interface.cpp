// The platform-neutral render interface: the GL probe, the level tables of multisample modes and the
// configuration check. Everything that touches a surface is the platform half's.
#include "render/gl/device/gpu_render_interface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "render/gl/device/gl_support.h"

namespace coreplayer {

using namespace host::gfx;

namespace {

constexpr GLenum kMaxMultisampleCoverageModesNV = 0x8E11;
constexpr GLenum kMultisampleCoverageModesNV = 0x8E12;

// The tags of vendor indices 2 to 6, in the order they are tried; indices 0 and 1 have none.
constexpr const char* kVendorTags[] = {"", "", "ARB", "OES", "EXT", "NV", "APPLE"};

const char* glText(GLenum name) {
  return reinterpret_cast<const char*>(gl().glGetString(name));
}

}  // namespace

GLVendor glVendorOf(const char* vendor) {
  if (!vendor) return kGLVendorOther;
  const std::string text(vendor);
  auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
  if (has("NVIDIA")) return kGLVendorNVIDIA;
  if (has("Qualcomm")) return kGLVendorQualcomm;
  if (has("Imagination Technologies") || has("Apple Computer, Inc.") || has("QNX Software Systems"))
    return kGLVendorImagination;
  if (has("ARM")) return kGLVendorARM;
  return kGLVendorOther;
}

bool parseGLVersion(const char* text, int32_t* major, int32_t* minor) {
  *major = 0;
  *minor = 0;
  if (!text) return false;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (const char* p = text; *p; p++) {
    if (*p != '.' || p == text || !digit(p[-1]) || !digit(p[1])) continue;
    const char* start = p;
    while (start > text && digit(start[-1])) start--;
    // Digit runs are read in 64 bits and capped, so that a string of many digits cannot overflow.
    int64_t value = 0;
    for (const char* q = start; q < p; q++) value = std::min<int64_t>(value * 10 + (*q - '0'), INT32_MAX);
    *major = int32_t(value);
    value = 0;
    for (const char* q = p + 1; digit(*q); q++) value = std::min<int64_t>(value * 10 + (*q - '0'), INT32_MAX);
    *minor = int32_t(value);
    return true;
  }
  return false;
}

GLExtensionEntryPoints& glExtensionEntryPoints() {
  static GLExtensionEntryPoints points;
  return points;
}

int32_t IGPURenderInterface::extensionVendor(const char* extensions, const char* name) {
  if (!extensions || !name) return kExtNone;
  char full[160];
  for (int32_t index = kExtARB; index <= kExtAPPLE; index++) {
    std::snprintf(full, sizeof full, "GL_%s_%s", kVendorTags[index], name);
    if (glHasExtension(extensions, full)) return index;
  }
  return kExtNone;
}

void* IGPURenderInterface::functionFor(const char* name, int32_t vendorIndex) {
  if (vendorIndex <= kExtNone || vendorIndex > kExtAPPLE) return nullptr;
  char full[160];
  std::snprintf(full, sizeof full, "%s%s", name, kVendorTags[vendorIndex]);
  return lookupFunction(full);
}

void IGPURenderInterface::setCapabilityDefaults() {
  antiAliasLevels = 1;
  exactColour = false;
  exactAlpha = false;
  flag = true;
  coverageAllowed = configuration_.gpuMode[0] != 0;
  const bool flags[8] = {true, true, false, true, true, false, false, true};
  std::copy(std::begin(flags), std::end(flags), rendererFlags);
  retainedBackingAllowed = configuration_.gpuMode[1] != 0;
  defaultClearColour[0] = defaultClearColour[1] = defaultClearColour[2] = 255;
  lateFlags[0] = false;
  lateFlags[1] = true;
}

bool IGPURenderInterface::initialize(DisplayConfiguration* record) {
  *record = DisplayConfiguration{};
  failedStep_ = "configuration";
  if (!player_ || !player_->getDisplayConfiguration(record)) return false;
  configuration_ = *record;
  setCapabilityDefaults();
  failedStep_ = "setup";
  bool ready = platformSetup();
  if (ready) {
    failedStep_ = "probe";
    ready = probe();
  }
  if (ready) {
    failedStep_ = "quirks";
    ready = applyQuirks();
  }
  if (!ready) {
    shutdownHook();
    return false;
  }
  failedStep_ = "";
  buildLevelTables();
  return true;
}

int32_t IGPURenderInterface::levelOfMode(const GLSampleMode& mode) {
  const int32_t s = mode.samples;
  const int32_t c = mode.coverageSamples;
  if (c <= 1) return s < 2 ? 0 : s == 2 ? 1 : s <= 4 ? 2 : 3;
  if (c <= 4) return s < 3 ? 1 : s <= 4 ? 2 : 3;
  if (c <= 8) return s > 4 ? 3 : 2;
  return 3;
}

const GLSampleMode& IGPURenderInterface::levelEntry(int32_t level, int32_t table) const {
  return levels_[std::clamp(table, 0, 1)][std::clamp(level, 0, 3)];
}

void IGPURenderInterface::buildLevelTables() {
  bool filled[2][4] = {};
  for (auto& table : levels_)
    for (GLSampleMode& entry : table) entry = GLSampleMode{};
  for (GLSampleMode mode : modes_) {
    const int32_t level = levelOfMode(mode);
    if (level > antiAliasLevels) continue;
    mode.level = level;
    for (int32_t t = 0; t < 2; t++) {
      const bool samplesOk = t == 0 ? (rendererFlags[0] || mode.samples <= 1) : (flag || mode.samples <= 1);
      const bool coverageOk = t == 0 ? (rendererFlags[1] || mode.coverageSamples < 2)
                                     : (coverageAllowed || mode.coverageSamples < 2);
      if (!samplesOk || !coverageOk) continue;
      GLSampleMode& entry = levels_[t][level];
      if (!filled[t][level] || level == 0) {
        entry = mode;
        filled[t][level] = true;
        continue;
      }
      bool replace = false;
      if (entry.samples != mode.samples && entry.samples < 2 && entry.samples < mode.samples) {
        replace = true;
      } else if (entry.samples != mode.samples && mode.samples <= 1 && mode.samples < entry.samples) {
        replace = false;
      } else if (entry.coverageSamples == mode.coverageSamples) {
        if (entry.samples != mode.samples) {
          const bool fewerWins = level == 1 || mode.coverageSamples >= mode.samples;
          replace = fewerWins ? entry.samples >= mode.samples : entry.samples < mode.samples;
        }
      } else {
        replace = entry.coverageSamples < mode.coverageSamples;
      }
      if (replace) entry = mode;
    }
    for (int32_t t = 0; t < 2; t++) {
      for (int32_t level = 1; level < 4; level++) {
        if (filled[t][level]) continue;
        levels_[t][level] = levels_[t][level - 1];
        filled[t][level] = true;
      }
    }
  }
}

bool IGPURenderInterface::probe() {
  const GLFunctions& g = gl();
  parseGLVersion(glText(GL_VERSION), &major_, &minor_);
  vendor_ = glVendorOf(glText(GL_VENDOR));
  GLint textureSize = 0, renderbufferSize = 0;
  g.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
  g.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
  maxTextureSize = std::min(textureSize, renderbufferSize);
  const char* list = glText(GL_EXTENSIONS);
  if (!list) return false;
  extensions_ = list;
  const char* ext = extensions_.c_str();

  GLExtensionEntryPoints& points = glExtensionEntryPoints();
  points = GLExtensionEntryPoints{};
  unpackSubimage = extensionVendor(ext, "unpack_subimage");
  framebufferObjects = extensionVendor(ext, "framebuffer_object");
  if (framebufferObjects == kExtNone) {
    if (major_ < 2) return false;
    framebufferObjects = kExtCore;
  }
  framebufferObjectVendor = framebufferObjects == kExtOES ? 0 : framebufferObjects;
  framebufferFetch = glHasExtension(ext, "GL_NV_shader_framebuffer_fetch") ? kExtNV : 0;
  bgra = extensionVendor(ext, "bgra");
  bgraTextureFormat = bgra ? bgra : extensionVendor(ext, "texture_format_BGRA8888");
  multisample = major_ >= 3 ? kExtCore : extensionVendor(ext, "framebuffer_multisample");
  coverageMultisample = extensionVendor(ext, "framebuffer_multisample_coverage");
  points.renderbufferStorageMultisample = reinterpret_cast<decltype(points.renderbufferStorageMultisample)>(
      functionFor("glRenderbufferStorageMultisample", multisample));
  multisampleStorageName.clear();
  if (multisample != kExtNone)
    multisampleStorageName = std::string("glRenderbufferStorageMultisample") + kVendorTags[multisample];
  points.renderbufferStorageMultisampleCoverage =
      functionFor("glRenderbufferStorageMultisampleCoverage", coverageMultisample);
  coverageSample = extensionVendor(ext, "coverage_sample");
  compressedTextureUpdate = extensionVendor(ext, "texture_compression_s3tc_update");
  framebufferBlit = major_ >= 3 ? kExtCore : extensionVendor(ext, "framebuffer_blit");
  points.blitFramebuffer =
      reinterpret_cast<decltype(points.blitFramebuffer)>(functionFor("glBlitFramebuffer", framebufferBlit));
  if (multisample == kExtAPPLE)
    points.resolveMultisample = lookupFunction("glResolveMultisampleFramebufferAPPLE");

  if (major_ < 3) {
    packedDepthStencil = extensionVendor(ext, "packed_depth_stencil") != kExtNone;
    discard = extensionVendor(ext, "discard_framebuffer");
  } else {
    packedDepthStencil = true;
    discard = kExtCore;
  }
  if (discard != kExtNone) {
    void* entry = major_ >= 3 ? lookupFunction("glInvalidateFramebuffer")
                              : functionFor("glDiscardFramebuffer", discard);
    points.discardFramebuffer = reinterpret_cast<decltype(points.discardFramebuffer)>(entry);
    if (!entry) discard = kExtNone;
  }

  modes_.clear();
  modes_.push_back(GLSampleMode{});
  if (coverageMultisample != kExtNone) {
    GLint count = 0;
    g.glGetIntegerv(kMaxMultisampleCoverageModesNV, &count);
    count = std::clamp(count, 0, 64);
    std::vector<GLint> pairs(size_t(count) * 2, 0);
    if (count > 0) g.glGetIntegerv(kMultisampleCoverageModesNV, pairs.data());
    for (GLint i = 0; i < count; i++) {
      GLSampleMode mode;
      mode.coverageSamples = pairs[size_t(i) * 2];
      mode.samples = pairs[size_t(i) * 2 + 1];
      modes_.push_back(mode);
    }
  }
  if (multisample != kExtNone && points.renderbufferStorageMultisample) {
    GLint maxSamples = 0;
    g.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A driver may answer anything: more than 64 samples exist nowhere.
    maxSamples = std::clamp(maxSamples, 0, 64);
    GLuint scratch = 0;
    g.glGenRenderbuffers(1, &scratch);
    g.glBindRenderbuffer(GL_RENDERBUFFER, scratch);
    while (g.glGetError() != GL_NO_ERROR) {
    }
    for (GLint samples = 2; samples <= maxSamples; samples++) {
      points.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 16, 16);
      if (g.glGetError() != GL_NO_ERROR) continue;
      GLSampleMode mode;
      mode.samples = samples;
      modes_.push_back(mode);
    }
    g.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    g.glDeleteRenderbuffers(1, &scratch);
  }
  if (coverageSample != kExtNone) {
    GLSampleMode mode;
    mode.coverageSamples = 4;
    mode.coverage = true;
    modes_.push_back(mode);
  }
  for (GLSampleMode& mode : modes_) mode.level = levelOfMode(mode);
  if (compressedTextureUpdate != kExtNone) bgra = bgraTextureFormat = 0;
  return true;
}

uint32_t IGPURenderInterface::checkConfiguration(DisplayConfiguration* record) {
  DisplayConfiguration fresh;
  if (!player_ || !player_->getDisplayConfiguration(&fresh)) {
    changeBits_ |= kConfigNone;
    deleteDrawable();
    return changeBits_;
  }
  changeBits_ &= ~kConfigNone;
  if (record) *record = fresh;
  if (fresh == configuration_ && !fresh.recreate) return changeBits_;
  const DisplayConfiguration& old = configuration_;
  if (fresh.nativeHandle != old.nativeHandle) changeBits_ |= kConfigNativeHandle;
  if (fresh.view != old.view || fresh.recreate) changeBits_ |= kConfigView;
  if (fresh.visible != old.visible) changeBits_ |= kConfigVisible;
  if (fresh.viewClient != old.viewClient) changeBits_ |= kConfigViewClient;
  if (fresh.redBits != old.redBits || fresh.greenBits != old.greenBits || fresh.blueBits != old.blueBits ||
      fresh.alphaBits != old.alphaBits || fresh.depthAndStencil != old.depthAndStencil ||
      fresh.gpuMode[0] != old.gpuMode[0] || fresh.gpuMode[1] != old.gpuMode[1] ||
      fresh.gpuMode[2] != old.gpuMode[2])
    changeBits_ |= kConfigColour;
  if (fresh.width != old.width || fresh.height != old.height) changeBits_ |= kConfigSize;
  configuration_ = fresh;
  return changeBits_;
}

}  // namespace coreplayer
