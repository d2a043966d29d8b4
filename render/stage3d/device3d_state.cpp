// The render state of a 3D device: the setters the Context3D methods call, clear and draw, the draw checks
// in their fixed order (each raising the first Stage3D error it meets through the caller's toplevel, or
// answering false silently without one) and the render-target pool the back end draws into.
#include "render/stage3d/device3d.h"

#include <cstring>
#include <utility>

#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "render/stage3d/texture3d.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kError = korvex::kErrorClassIndex;
constexpr int32_t kRangeError = korvex::kRangeErrorClassIndex;

// Swaps a retained reference.
template <class T>
void assignRef(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->retain();
  T* old = std::exchange(slot, value);
  if (old) old->release();
}

constexpr uint64_t kRegisterTypeBits = uint64_t(0xFF) << 32;
constexpr uint64_t kSamplerStateBits = uint64_t(0xFFF) << 52;  // wrap, mipmap, filter
constexpr uint32_t kSamplerRegisterType = 5;

uint32_t samplerRegisterType(uint64_t w) {
  return AgalSampler{w}.type();
}

uint64_t rewrittenWord(uint64_t word, uint64_t declaration) {
  if (samplerRegisterType(declaration) != kSamplerRegisterType) return word & ~kRegisterTypeBits;
  if (AgalSampler{declaration}.special() & 4)
    return (word & kSamplerStateBits) | (declaration & ~kSamplerStateBits);
  return declaration;
}

int32_t textureWidth(const Texture3DBase* t) {
  switch (t->kind()) {
    case kResourceTexture:
      return static_cast<const Texture3DResource*>(t)->width;
    case kResourceRectangleTexture:
      return static_cast<const RectangleTexture3DResource*>(t)->width;
    case kResourceCubeTexture:
      return static_cast<const CubeTexture3DResource*>(t)->size;
    default:
      return 0;
  }
}

int32_t textureHeight(const Texture3DBase* t) {
  switch (t->kind()) {
    case kResourceTexture:
      return static_cast<const Texture3DResource*>(t)->height;
    case kResourceRectangleTexture:
      return static_cast<const RectangleTexture3DResource*>(t)->height;
    case kResourceCubeTexture:
      return static_cast<const CubeTexture3DResource*>(t)->size;
    default:
      return 0;
  }
}

int32_t contentVersionOf(korvex::Toplevel* context) {
  CorePlayer* player = context ? static_cast<PlayerAvmCore*>(context->core())->player() : nullptr;
  return player ? player->contentVersion() : 0;
}

}  // namespace

uint32_t vertexFormatSize(uint32_t format) {
  switch (format) {
    case kVertexFloat1:
    case kVertexBytes4:
      return 4;
    case kVertexFloat2:
      return 8;
    case kVertexFloat3:
      return 12;
    case kVertexFloat4:
      return 16;
    default:
      return 0;
  }
}

// ---- setters

bool Device3D::setProgram(Program3DResource* program) {
  if (program != state_.program) {
    assignRef(state_.program, program);
    onProgramChanged();
  }
  rewriteSamplerWords();
  return true;
}

void Device3D::rewriteSamplerWords() {
  const Program3DResource* p = state_.program;
  for (int32_t i = 0; i < kTextureSlots3D; i++) {
    state_.samplerWords[i] =
        rewrittenWord(state_.samplerWords[i], p ? p->summaries.fragment.fragmentSamplers[i] : 0);
  }
  for (int32_t i = 0; i < kVertexTextureSlots3D; i++) {
    state_.vertexSamplerWords[i] =
        rewrittenWord(state_.vertexSamplerWords[i], p ? p->summaries.vertex.vertexSamplers[i] : 0);
  }
}

bool Device3D::setVertexStream(uint32_t index, VertexBuffer3DResource* buffer, int32_t bufferOffset,
                               uint32_t format, korvex::Toplevel* context) {
  if (index >= kVertexStreams3D) return raiseDeviceError(context, kRangeError, 2006);
  VertexStream3D& s = state_.streams[index];
  assignRef(s.buffer, buffer);
  s.offset = int32_t(int64_t(bufferOffset) * 4);
  s.format = buffer ? format : 0;
  return true;
}

bool Device3D::setSamplerState(uint32_t index, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
                               korvex::Toplevel* context) {
  if (index >= kTextureSlots3D) return raiseDeviceError(context, kRangeError, 2006);
  auto apply = [&](uint64_t& w) {
    w = (w & ~kSamplerStateBits) | (uint64_t(wrap & 0xF) << 52) | (uint64_t(mipFilter & 0xF) << 56) |
        (uint64_t(filter & 0xF) << 60);
  };
  apply(state_.samplerWords[index]);
  if (profile_ == kProfileEnhanced && index < kVertexTextureSlots3D) apply(state_.vertexSamplerWords[index]);
  return true;
}

bool Device3D::setTextureSlot(uint32_t index, Texture3DBase* texture, korvex::Toplevel* context) {
  if (index >= kTextureSlots3D) return raiseDeviceError(context, kRangeError, 2006);
  assignRef(state_.textures[index], texture);
  if (profile_ == kProfileEnhanced && index < kVertexTextureSlots3D)
    assignRef(state_.vertexTextures[index], texture);
  return true;
}

namespace {

// The registers of a program kind, or null for an unknown kind.
float (*constantRegisters(Device3DState& s, uint32_t kind, int32_t* count))[4] {
  if (kind == kVertexProgram) {
    *count = kVertexRegisters3D;
    return s.vertexConstants;
  }
  if (kind == kFragmentProgram) {
    *count = kFragmentRegisters3D;
    return s.fragmentConstants;
  }
  return nullptr;
}

}  // namespace

bool Device3D::setProgramConstants(uint32_t programKind, const double* values, int32_t firstRegister,
                                   int32_t registerCount, korvex::Toplevel* context) {
  int32_t n = 0;
  float(*registers)[4] = constantRegisters(state_, programKind, &n);
  if (!registers || firstRegister < 0 || registerCount < 0 || int64_t(firstRegister) + registerCount > n) {
    return raiseDeviceError(context, kRangeError, 2006);
  }
  for (int32_t r = 0; r < registerCount; r++) {
    for (int32_t c = 0; c < 4; c++) registers[firstRegister + r][c] = float(values[r * 4 + c]);
  }
  return true;
}

bool Device3D::setProgramConstantBytes(uint32_t programKind, const uint8_t* bytes, int32_t firstRegister,
                                       int32_t registerCount, korvex::Toplevel* context) {
  int32_t n = 0;
  float(*registers)[4] = constantRegisters(state_, programKind, &n);
  if (!registers || firstRegister < 0 || registerCount < 0 || int64_t(firstRegister) + registerCount > n) {
    return raiseDeviceError(context, kRangeError, 2006);
  }
  std::memcpy(registers[firstRegister], bytes, size_t(registerCount) * 16);
  return true;
}

bool Device3D::setBlendFactors(uint32_t source, uint32_t destination) {
  state_.blendSource = source;
  state_.blendDestination = destination;
  return true;
}

bool Device3D::setColorMask(bool red, bool green, bool blue, bool alpha) {
  const uint32_t mask = uint32_t(red) | uint32_t(green) << 1 | uint32_t(blue) << 2 | uint32_t(alpha) << 3;
  state_.writeFlags = (state_.writeFlags & ~0xFu) | mask;
  return true;
}

bool Device3D::setDepthTest(bool depthWrite, uint32_t compareMode) {
  state_.writeFlags = depthWrite ? state_.writeFlags | 0x10u : state_.writeFlags & ~0x10u;
  state_.depthCompare = compareMode;
  return true;
}

bool Device3D::setCulling(uint32_t face) {
  state_.culling = face;
  return true;
}

bool Device3D::setFillMode(uint32_t mode) {
  state_.fillMode = mode;
  return true;
}

bool Device3D::setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  state_.scissorX = x;
  state_.scissorY = y;
  state_.scissorWidth = width;
  state_.scissorHeight = height;
  return true;
}

bool Device3D::setStencilActions(uint32_t face, uint32_t compareMode, uint32_t onDepthFail,
                                 uint32_t onDepthPassStencilFail, uint32_t onBothPass) {
  if (face == kFaceNone) return false;
  const StencilBlock3D block{{compareMode, onDepthFail, onDepthPassStencilFail, onBothPass}};
  if (face == kFaceBack || face == kFaceFrontAndBack) state_.stencilBack = block;
  if (face == kFaceFront || face == kFaceFrontAndBack) state_.stencilFront = block;
  return true;
}

bool Device3D::setStencilReference(uint32_t reference, uint32_t readMask, uint32_t writeMask) {
  state_.stencilReadMask = uint8_t(readMask);
  state_.stencilWriteMask = uint8_t(writeMask);
  state_.stencilReference = uint8_t(capability(kCapWholeStencilReference) ? reference : reference & readMask);
  return true;
}

bool Device3D::configureBackBuffer(int32_t width, int32_t height, int32_t antialias, bool depthAndStencil,
                                   float scaleX, float scaleY) {
  TargetConfig3D& bb = state_.backBuffer;
  const int32_t maxW = maxBackBufferWidth(), maxH = maxBackBufferHeight();
  const bool withinLimits =
      width >= 32 && width <= maxW && height >= 32 && height <= maxH && antialias >= 0 && antialias <= 8;
  const TargetConfig3D wanted{width, height, depthAndStencil, uint8_t(antialias), scaleX, scaleY};
  if (withinLimits && bb == wanted) return true;
  bb = TargetConfig3D{};
  if (!withinLimits) return false;
  if (capability(kCapReconfigureForgetsClear)) backBufferCleared_ = 0;
  bb = wanted;
  if (!state_.renderToTexture[0].texture) state_.current = bb;
  return true;
}

void Device3D::markRenderedLevelsResident() {
  for (const RenderToTextureSlot3D& s : state_.renderToTexture) {
    if (s.texture) s.texture->markAllLevelsResident(uint32_t(s.surface));
  }
}

bool Device3D::setRenderToTexture(Texture3DBase* texture, bool enableDepthAndStencil, int32_t surface,
                                  int32_t antialias, uint32_t slot) {
  if (slot >= kRenderToTextureSlots3D) return false;
  if (texture && texture->device() != this) return false;
  RenderToTextureSlot3D& s = state_.renderToTexture[slot];
  if (s.texture == texture &&
      (!texture || (s.surface == surface && s.target.depthAndStencil == enableDepthAndStencil &&
                    s.target.antialias == antialias))) {
    return true;
  }
  if (renderToTextureCleared_) markRenderedLevelsResident();
  renderToTextureCleared_ = 0;
  assignRef(s.texture, static_cast<Texture3DBase*>(nullptr));
  s = RenderToTextureSlot3D{};
  if (slot == 0) state_.current = state_.backBuffer;
  if (!texture) return true;
  const ResourceKind kind = texture->kind();
  if (kind != kResourceTexture && kind != kResourceRectangleTexture && kind != kResourceCubeTexture)
    return false;
  const int32_t w = textureWidth(texture), h = textureHeight(texture);
  if (w == 0 || h == 0) return false;
  assignRef(s.texture, texture);
  s.surface = surface;
  s.target = {w, h, enableDepthAndStencil, uint8_t(antialias), 1.0f, 1.0f};
  if (slot == 0) state_.current = s.target;
  return true;
}

void Device3D::resetRenderToTexture() {
  for (RenderToTextureSlot3D& s : state_.renderToTexture) {
    assignRef(s.texture, static_cast<Texture3DBase*>(nullptr));
    s = RenderToTextureSlot3D{};
  }
  state_.current = state_.backBuffer;
}

void Device3D::releaseState() {
  resetRenderToTexture();
  for (auto& t : state_.textures) assignRef(t, static_cast<Texture3DBase*>(nullptr));
  for (auto& t : state_.vertexTextures) assignRef(t, static_cast<Texture3DBase*>(nullptr));
  for (auto& s : state_.streams) assignRef(s.buffer, static_cast<VertexBuffer3DResource*>(nullptr));
  assignRef(state_.program, static_cast<Program3DResource*>(nullptr));
  assignRef(state_.command.indexBuffer, static_cast<IndexBuffer3DResource*>(nullptr));
  assignRef(state_.command.extra, static_cast<Resource3D*>(nullptr));
}

// ---- clear and draw

void Device3D::execute() {
  // A script error raised inside the back end leaves the state as it was, then goes on to the caller.
  struct Executing {
    bool& flag;
    explicit Executing(bool& f) : flag(f) { flag = true; }
    ~Executing() { flag = false; }
  } running(executing_);
  lastCommandSucceeded_ = false;
  lastCommandSucceeded_ = executeDraw();
  if (lastCommandSucceeded_ && state_.command.kind == kCommandClear) recordClear();
}

bool Device3D::clear(float red, float green, float blue, float alpha, float depth, uint32_t stencil,
                     uint32_t mask) {
  DrawCommand3D& c = state_.command;
  c.kind = kCommandClear;
  c.clearRed = red;
  c.clearGreen = green;
  c.clearBlue = blue;
  c.clearAlpha = alpha;
  c.clearDepth = depth;
  c.clearStencil = uint8_t(stencil);
  c.clearMask = uint8_t(mask);
  assignRef(c.indexBuffer, static_cast<IndexBuffer3DResource*>(nullptr));
  for (RenderToTextureSlot3D& s : state_.renderToTexture) {
    if (s.texture) s.texture->cleared = s.texture->everCleared = true;
  }
  execute();
  return true;
}

bool Device3D::drawTriangles(IndexBuffer3DResource* indexBuffer, int32_t firstIndex, int32_t triangleCount,
                             int32_t instancing0, int32_t instanceCount) {
  DrawCommand3D& c = state_.command;
  c.kind = kCommandDraw;
  if (!indexBuffer) {
    assignRef(c.indexBuffer, static_cast<IndexBuffer3DResource*>(nullptr));
    lastCommandSucceeded_ = false;
    return false;
  }
  assignRef(c.indexBuffer, indexBuffer);
  c.firstIndex = firstIndex;
  c.triangleCount = triangleCount == -1 ? int32_t(indexBuffer->numIndices / 3) : triangleCount;
  c.instancing[0] = instancing0;
  c.instancing[1] = instanceCount;
  lastCommandSucceeded_ = true;
  if (canDraw()) execute();
  return true;
}

void Device3D::recordClear() {
  const uint8_t mask = state_.command.clearMask;
  if (state_.renderToTexture[0].texture) {
    renderToTextureCleared_ |= mask;
  } else {
    backBufferCleared_ |= mask;
    // A new clear opens a new frame: its first present is again the first after a clear.
    if (mask & kClearColor) presentedSinceClear_ = false;
  }
}

void Device3D::latchVideoFrames(bool* stateChanged) {
  for (Texture3DBase* t : state_.textures) {
    if (t && t->kind() == kResourceVideoTexture)
      static_cast<VideoTexture3DResource*>(t)->latchFrame(stateChanged);
  }
  for (Texture3DBase* t : state_.vertexTextures) {
    if (t && t->kind() == kResourceVideoTexture)
      static_cast<VideoTexture3DResource*>(t)->latchFrame(stateChanged);
  }
}

bool Device3D::isEmptyCommand() const {
  const DrawCommand3D& c = state_.command;
  if (c.kind == kCommandClear) return c.clearMask == 0;
  if (c.kind != kCommandDraw) return false;
  return state_.culling == kFaceFrontAndBack || ((state_.writeFlags & 0x1F) == 0 && stencilMode() == 0) ||
         c.triangleCount == 0;
}

int32_t Device3D::stencilMode() const {
  if (!state_.current.depthAndStencil) return 0;
  const bool anyBack = state_.stencilBack.anyNonZero(), anyFront = state_.stencilFront.anyNonZero();
  if (state_.stencilBack == state_.stencilFront) return anyBack ? 1 : 0;
  if (state_.culling == kFaceFront) return anyBack ? 1 : 0;
  if (state_.culling == kFaceBack) return anyFront ? 2 : 0;
  return 3;
}

bool Device3D::samplesBaseLevelOnly(uint64_t word) {
  const AgalSampler s{word};
  return s.mipmap() == 0 && s.bias() == 0 && s.dimension() != 1;
}

// ---- checks

bool Device3D::validateRenderTargets(korvex::Toplevel* context) {
  if (state_.backBuffer.width == 0 || state_.backBuffer.height == 0)
    return raiseDeviceError(context, kError, 3698);
  const RenderToTextureSlot3D* slots = state_.renderToTexture;
  for (int32_t i = 0; i < kRenderToTextureSlots3D; i++) {
    const RenderToTextureSlot3D& s = slots[i];
    if (!s.texture) continue;
    const TextureFormatInfo& f = textureFormatInfo(s.texture->format);
    if (!f.renderable) return raiseDeviceError(context, kError, 3746);
    if (i >= 1) {
      if (profile_ <= kProfileBaselineExtended) {
        return raiseDeviceError(context, kError, contentVersionOf(context) <= 29 ? 3724 : 3779);
      }
      const RenderToTextureSlot3D& first = slots[0];
      if (!first.texture) return raiseDeviceError(context, kError, 3728);
      if (s.target != first.target ||
          f.bytesPerBlock != textureFormatInfo(first.texture->format).bytesPerBlock ||
          s.texture->optimizeForRenderToTexture != first.texture->optimizeForRenderToTexture) {
        return raiseDeviceError(context, kError, 3729);
      }
    }
    if (i <= 2) {
      for (int32_t j = i + 1; j < kRenderToTextureSlots3D; j++) {
        if (slots[j].texture == s.texture && slots[j].surface == s.surface) {
          return raiseDeviceError(context, kError, 3730);
        }
      }
    }
  }
  return true;
}

bool Device3D::checkBuffersCleared(korvex::Toplevel* context) {
  const RenderToTextureSlot3D& first = state_.renderToTexture[0];
  if (!first.texture) {
    const uint8_t need = kClearColor | (state_.backBuffer.depthAndStencil ? kClearDepth | kClearStencil : 0);
    if ((backBufferCleared_ & need) != need) return raiseDeviceError(context, kError, 3692);
    return true;
  }
  if (capability(kCapRenderToTextureClearOnce)) {
    for (const RenderToTextureSlot3D& s : state_.renderToTexture) {
      if (s.texture && !s.texture->everCleared && !s.texture->isComplete(true)) {
        return raiseDeviceError(context, kError, 3777);
      }
    }
    return true;
  }
  if (profile_ >= kProfileStandardConstrained) {
    const uint8_t need = kClearColor | (first.target.depthAndStencil ? kClearDepth | kClearStencil : 0);
    if ((renderToTextureCleared_ & need) != need) return raiseDeviceError(context, kError, 3692);
  }
  return true;
}

bool Device3D::validateForReadback(korvex::Toplevel* context) {
  return validateRenderTargets(context) && checkBuffersCleared(context);
}

bool Device3D::checkSamplerBinding(uint64_t word, Texture3DBase* texture, int32_t sampler,
                                   korvex::Toplevel* context) {
  const AgalSampler s{word};
  if (s.type() != kSamplerRegisterType) return true;
  if (!texture || texture->device() != this || !texture->isValid()) {
    return raiseDeviceError(context, kError, 3663, {sampler});
  }
  switch (texture->kind()) {
    case kResourceTexture:
      if (s.dimension() != 0) return raiseDeviceError(context, kError, 3754);
      break;
    case kResourceCubeTexture:
      if (s.dimension() != 1) return raiseDeviceError(context, kError, 3754);
      if (s.wrapping() != 0) return raiseDeviceError(context, kError, 3753);
      break;
    case kResourceRectangleTexture:
      if (s.dimension() != 0) return raiseDeviceError(context, kError, 3754);
      if (s.mipmap() != 0 || s.bias() != 0) return raiseDeviceError(context, kError, 3755);
      if (s.wrapping() != 0) return raiseDeviceError(context, kError, 3753);
      break;
    case kResourceVideoTexture:
      if (s.dimension() != 0) return false;
      if (s.mipmap() != 0 || s.bias() != 0) return raiseDeviceError(context, kError, 3778);
      if (s.wrapping() != 0) return raiseDeviceError(context, kError, 3753);
      break;
    default:
      return false;
  }
  if (capability(kCapStrictCompressedFormats) &&
      s.readMode() != textureFormatInfo(texture->requestedFormat).readMode) {
    return capability(kCapReadModeMismatchIs3763) ? raiseDeviceError(context, kError, 3763) : false;
  }
  return true;
}

bool Device3D::validateDrawState(korvex::Toplevel* context) {
  // 1-2. Targets and clears.
  if (!validateRenderTargets(context)) return false;
  const DrawCommand3D& c = state_.command;
  if (c.kind == kCommandClear) return true;
  if (c.kind != kCommandDraw) return false;
  if (!checkBuffersCleared(context)) return false;

  // 3. Program and index buffer.
  const Program3DResource* program = state_.program;
  if (!program || program->device() != this || !program->isValid())
    return raiseDeviceError(context, kError, 3600);
  const IndexBuffer3DResource* ib = c.indexBuffer;
  if (!ib || ib->device() != this || !ib->isValid()) return raiseDeviceError(context, kError, 3601);
  if (c.firstIndex >= (1 << 24) || c.triangleCount >= (1 << 24)) {
    return raiseDeviceError(context, kError, 3602, {c.triangleCount, c.firstIndex});
  }
  if (!ib->ranges.empty()) return raiseDeviceError(context, kError, 3601);
  const int64_t lastIndex = int64_t(c.firstIndex) + 3 * int64_t(c.triangleCount);
  if (c.firstIndex < 0 || c.triangleCount < 0 || lastIndex < 0 || lastIndex > int64_t(ib->numIndices)) {
    return raiseDeviceError(context, kRangeError, 3603,
                            {c.triangleCount, c.firstIndex, int32_t(ib->numIndices)});
  }
  const AgalProgramSummary& fragment = program->summaries.fragment;
  const AgalProgramSummary& vertex = program->summaries.vertex;

  // 4. Render-to-texture slots against the fragment outputs and the samplers.
  for (int32_t i = 0; i < kRenderToTextureSlots3D; i++) {
    const Texture3DBase* t = state_.renderToTexture[i].texture;
    if (t) {
      if (t->streamingLevels != 0) return raiseDeviceError(context, kError, 3712);
      if (fragment.outputMasks[i] == 0) return raiseDeviceError(context, kError, 3774);
      for (int32_t j = 0; j < kTextureSlots3D; j++) {
        if (state_.textures[j] == t) return raiseDeviceError(context, kError, 3604, {j});
      }
    } else if (i > 0 && fragment.outputMasks[i] != 0) {
      return raiseDeviceError(context, kError, 3774);
    }
  }
  // 5. Depth output.
  if (fragment.depthOutputMask != 0 && !state_.current.depthAndStencil)
    return raiseDeviceError(context, kError, 3776);

  // 6. Bound textures.
  for (int32_t i = 0; i < kTextureSlots3D; i++) {
    const Texture3DBase* t = state_.textures[i];
    if (!t) continue;
    if (t->device() != this || !t->isValid()) return raiseDeviceError(context, kError, 3605);
    const bool used =
        samplerRegisterType(fragment.fragmentSamplers[i]) == kSamplerRegisterType ||
        (i < kVertexTextureSlots3D && samplerRegisterType(vertex.vertexSamplers[i]) == kSamplerRegisterType);
    if (!used) return raiseDeviceError(context, kError, 3697);
  }

  // 7. Samplers against their textures: the vertex samplers first.
  auto checkSampler = [&](uint64_t& word, Texture3DBase* t, int32_t number, bool fragmentSampler) {
    if (!checkSamplerBinding(word, t, number, context)) return raiseDeviceError(context, kError, 3606);
    if (t && samplerRegisterType(word) == kSamplerRegisterType) {
      const AgalSampler s{word};
      if (t->streamingLevels != 0 && s.mipmap() == 0 && !t->isComplete(true)) {
        return raiseDeviceError(context, kError, 3713);
      }
      if (!t->isComplete(samplesBaseLevelOnly(word))) return raiseDeviceError(context, kError, 3700);
    }
    if (fragmentSampler && AgalSampler{word}.mipmap() == 0 &&
        AgalSampler{word}.filter() >= kFilterAnisotropic2x) {
      word = (word & ~(uint64_t(0xF) << 60)) | (uint64_t(kFilterLinear) << 60);
    }
    return true;
  };
  for (int32_t i = 0; i < kVertexTextureSlots3D; i++) {
    if (!checkSampler(state_.vertexSamplerWords[i], state_.vertexTextures[i], i, false)) return false;
  }
  for (int32_t i = 0; i < kTextureSlots3D; i++) {
    if (!checkSampler(state_.samplerWords[i], state_.textures[i], i, true)) return false;
  }

  // 8. One texture, two different samplers.
  constexpr uint64_t kAbove23 = ~uint64_t(0xFFFFFF);
  for (int32_t i = 0; i < kTextureSlots3D; i++) {
    if (!state_.textures[i]) continue;
    for (int32_t j = i + 1; j < kTextureSlots3D; j++) {
      if (state_.textures[j] == state_.textures[i] &&
          ((state_.samplerWords[i] ^ state_.samplerWords[j]) & kAbove23) != 0) {
        return raiseDeviceError(context, kError, 3695, {i, j});
      }
    }
  }
  for (int32_t i = 0; i < kVertexTextureSlots3D; i++) {
    const uint64_t f = state_.samplerWords[i], v = state_.vertexSamplerWords[i];
    if (samplerRegisterType(f) == kSamplerRegisterType && samplerRegisterType(v) == kSamplerRegisterType &&
        ((f ^ v) & kAbove23) != 0) {
      return raiseDeviceError(context, kError, 3695, {i, i});
    }
  }

  // 9-10. Vertex streams.
  for (const VertexStream3D& s : state_.streams) {
    if (s.format == 0) continue;
    if (s.buffer && s.buffer->instancesPerElement != 0) return raiseDeviceError(context, kError, 3792);
    break;
  }
  for (int32_t i = 0; i < kVertexStreams3D; i++) {
    const VertexStream3D& s = state_.streams[i];
    const bool read = vertex.attributeMasks[i] != 0;
    const VertexBuffer3DResource* b = s.buffer;
    if (!b) {
      if (read && !supportsUnsetStream(i)) return raiseDeviceError(context, kError, 3611);
      continue;
    }
    if (!read) return raiseDeviceError(context, kError, 3607);
    if (b->device() != this || !b->isValid()) return raiseDeviceError(context, kError, 3608);
    if (b->instancesPerElement == 0) {
      if (b->numVertices < uint32_t(ib->largestIndex) + 1)
        return raiseDeviceError(context, kRangeError, 3609);
    } else if (uint64_t(b->numVertices) * b->instancesPerElement <
               uint64_t(int64_t(c.instancing[1]) < 0 ? 0 : c.instancing[1])) {
      return raiseDeviceError(context, kError, 3785);
    }
    if (!b->ranges.empty()) return raiseDeviceError(context, kError, 3608);
    if (s.offset < 0 || uint64_t(s.offset) + vertexFormatSize(s.format) > 4 * uint64_t(b->data32PerVertex)) {
      return raiseDeviceError(context, kRangeError, 3610);
    }
  }

  // 11. Scissor.
  if (state_.scissorWidth > 0 && state_.scissorHeight > 0) {
    const int64_t x = state_.scissorX, y = state_.scissorY;
    if (x + state_.scissorWidth < 1 || x >= state_.current.width || y + state_.scissorHeight < 1 ||
        y >= state_.current.height) {
      return raiseDeviceError(context, kError, 3706);
    }
  }
  return true;
}

// ---- render targets

RenderTarget3D* Device3D::selectRenderTarget(bool* reapply) {
  if (reapply) *reapply = false;
  const int32_t considered = profile_ < kProfileStandardConstrained ? 1 : kRenderToTextureSlots3D;
  RenderToTextureSlot3D* slots = state_.renderToTexture;
  bool later = false;
  for (int32_t i = 1; i < considered; i++) later |= slots[i].texture != nullptr;
  if (slots[0].texture && later) {
    for (RenderToTextureSlot3D& s : state_.renderToTexture) s.target.antialias = 0;
  }
  Binding wanted[kRenderToTextureSlots3D];
  for (int32_t i = 0; i < considered; i++) {
    if (slots[i].texture)
      wanted[i] = {slots[i].texture, slots[i].surface, slots[i].target.antialias,
                   slots[i].target.depthAndStencil};
  }
  bool same = true;
  for (int32_t i = 0; i < kRenderToTextureSlots3D; i++) same &= wanted[i] == remembered_[i];
  const bool bound = backBufferBound_ || currentTarget_ >= 0;
  if (same && bound) {
    if (reapply) *reapply = std::exchange(rebindTarget_, false);
    return currentTarget_ >= 0 ? pool_[size_t(currentTarget_)].get() : backBufferTarget_.get();
  }
  rebindTarget_ = false;
  if (reapply) *reapply = true;

  // Leaving a texture configuration.
  if (remembered_[0].texture) {
    RenderTarget3D* old = currentTarget_ >= 0 ? pool_[size_t(currentTarget_)].get() : nullptr;
    for (int32_t i = 0; i < kRenderToTextureSlots3D; i++) {
      Texture3DBase* t = remembered_[i].texture;
      if (!t) continue;
      t->needsMipmapRegeneration = true;
      if (t->kind() == kResourceCubeTexture) t->regenerateFace = remembered_[i].surface;
      if (old) {
        if (i == 0) {
          old->detachColor(t, remembered_[i].surface);
        } else {
          old->detachExtraColor(t, remembered_[i].surface, i);
        }
      }
      t->dropAttachment();
    }
    currentTarget_ = -1;
  }
  for (Binding& b : remembered_) b = Binding{};
  backBufferBound_ = false;

  if (presentedSinceSelection_) {
    for (size_t i = 0; i < pool_.size();) {
      if (!pool_[i]->usedSincePresent) {
        pool_[i] = std::move(pool_.back());
        pool_.pop_back();
      } else {
        i++;
      }
    }
    for (auto& t : pool_) t->usedSincePresent = false;
    presentedSinceSelection_ = false;
  }

  if (!slots[0].texture) {
    if (!backBufferTarget_) backBufferTarget_.reset(createRenderTarget(true));
    RenderTarget3D* bb = backBufferTarget_.get();
    if (!bb) return nullptr;
    const TargetConfig3D& c = state_.backBuffer;
    if (!bb->matches(c.width, c.height, c.antialias, c.depthAndStencil, 1, false) &&
        !bb->configure(c.width, c.height, c.antialias, c.depthAndStencil, 1, false, true)) {
      return nullptr;
    }
    backBufferBound_ = true;
    return bb;
  }

  for (int32_t i = 0; i < considered; i++) {
    if (!wanted[i].texture) continue;
    wanted[i].texture->addAttachment();
    remembered_[i] = wanted[i];
  }
  const RenderToTextureSlot3D& first = slots[0];
  const uint32_t format = first.texture->format;
  const bool optimize = first.texture->optimizeForRenderToTexture;
  int32_t chosen = -1;
  for (size_t i = 0; i < pool_.size(); i++) {
    if (pool_[i]->matches(first.target.width, first.target.height, first.target.antialias,
                          first.target.depthAndStencil, format, optimize)) {
      chosen = int32_t(i);
      break;
    }
  }
  if (chosen < 0) {
    if (pool_.size() < kRenderTargetPoolSize) {
      RenderTarget3D* made = createRenderTarget(false);
      if (!made) return nullptr;
      pool_.emplace_back(made);
    }
    chosen = int32_t(pool_.size()) - 1;
  }
  currentTarget_ = chosen;
  RenderTarget3D* target = pool_[size_t(chosen)].get();
  if (!target->configure(first.target.width, first.target.height, first.target.antialias,
                         first.target.depthAndStencil, format, optimize, false)) {
    return nullptr;
  }
  target->usedSincePresent = true;
  target->attachColor(first.texture, first.surface);
  for (int32_t i = 1; i < considered; i++) {
    if (slots[i].texture) target->attachExtraColor(slots[i].texture, slots[i].surface, i);
  }
  return target;
}

}  // namespace coreplayer
