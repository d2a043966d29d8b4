// The clear and draw path of the GL 3D device: the current command of the core's render state turned into
// GL calls, sending only what differs from the cache of what the context holds. When another user of the
// shared context may have touched the state (the scope's stateChanged), the whole cache is dropped first.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/stage3d/agal_format.h"
#include "render/stage3d/gl/gl_buffers.h"
#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_program3d.h"
#include "render/stage3d/gl/gl_render_target.h"
#include "render/stage3d/gl/gl_texture3d.h"
#include "render/stage3d/gl/gl_video_texture3d.h"

namespace coreplayer {

using namespace host::gfx;
using namespace gl3d;

namespace {

constexpr GLenum kBlendFactors[10] = {GL_ZERO,
                                      GL_ONE,
                                      GL_SRC_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_DST_COLOR,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_ONE_MINUS_DST_COLOR};
constexpr GLenum kCompares[8] = {GL_ALWAYS, GL_NEVER,  GL_LESS,    GL_LEQUAL,
                                 GL_EQUAL,  GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
constexpr GLenum kStencilOps[8] = {GL_KEEP,   GL_ZERO,      GL_INCR,      GL_DECR,
                                   GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_REPLACE};

GLenum blendFactor(uint32_t code) {
  return kBlendFactors[code < 10 ? code : 0];
}
GLenum compareFunction(uint32_t code) {
  return kCompares[code < 8 ? code : 0];
}
GLenum stencilOp(uint32_t code) {
  return kStencilOps[code < 8 ? code : 0];
}

GLenum minFilter(uint32_t filter, uint32_t mip) {
  const bool linear = filter != kFilterNearest;
  if (mip == kMipNearest) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (mip == kMipLinear) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  return linear ? GL_LINEAR : GL_NEAREST;
}

void regenerateMipmaps(GlTextureBinding& binding, GlStateCache& cache) {
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0);
  g.glBindTexture(binding.target, binding.baseName);
  g.glGenerateMipmap(binding.target);
  g.glBindTexture(binding.target, 0);
  cache.unitTexture[0] = 0;
}

}  // namespace

bool GlDevice3D::targetIsTexture() const {
  return state().renderToTexture[0].texture != nullptr || !platformContext_->rendersToPlatformSurface();
}

bool GlDevice3D::executeDraw() {
  if (!validateDrawState(nullptr)) return false;
  if (isEmptyCommand()) return true;
  GlContextScope scope(platformContext_, kScopeExecute, this, kScopeResource, this);
  if (scope.failed()) return false;
  bool stateChanged = scope.stateChanged;
  // A video texture that brings a frame into GL changes bindings behind the cache.
  if (state().command.kind != kCommandClear) latchVideoFrames(&stateChanged);
  if (stateChanged) cache_.drop();
  GlRenderTarget3D* target = nullptr;
  if (!bindTargetAndViewport(stateChanged, &target)) return false;
  if (state().command.kind == kCommandClear) {
    executeClear(target);
  } else {
    executeTriangles(target, stateChanged);
  }
  return true;
}

bool GlDevice3D::bindTargetAndViewport(bool stateChanged, GlRenderTarget3D** out) {
  const bool toTexture = targetIsTexture();
  if (stateChanged && toTexture) cache_.framebuffer = -1;
  bool reapply = false;
  auto* target = static_cast<GlRenderTarget3D*>(selectRenderTarget(&reapply));
  if (!target) return false;
  if (reapply) cache_.framebuffer = -1;
  if (!target->bindForDrawing()) return false;
  const int32_t w = state().current.width, h = state().current.height;
  if (!toTexture) {
    if (stateChanged || cache_.viewportWidth != w || cache_.viewportHeight != h) {
      cache_.viewportWidth = w;
      cache_.viewportHeight = h;
      gl().glViewport(platformContext_->surfaceOffsetX(), platformContext_->surfaceOffsetY(), w, h);
    }
  } else if (cache_.viewportWidth != w || cache_.viewportHeight != h) {
    cache_.viewportWidth = w;
    cache_.viewportHeight = h;
    gl().glViewport(0, 0, w, h);
  }
  *out = target;
  return true;
}

void GlDevice3D::executeClear(GlRenderTarget3D* target) {
  const GLFunctions& g = gl();
  const DrawCommand3D& c = state().command;
  GLbitfield mask = 0;
  const bool hasDepthStencil = target->hasDepthStencilStorage();
  if ((c.clearMask & kClearDepth) && hasDepthStencil) {
    g.glClearDepthf(c.clearDepth);
    g.glDepthMask(GL_TRUE);
    cache_.depthWriteOn = true;
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((c.clearMask & kClearStencil) && hasDepthStencil) {
    g.glClearStencil(c.clearStencil);
    g.glStencilMask(0xFF);
    cache_.stencilWriteMask = 255;
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (c.clearMask & kClearColor) {
    g.glClearColor(c.clearRed, c.clearGreen, c.clearBlue, c.clearAlpha);
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    cache_.colourMask = 15;
    mask |= GL_COLOR_BUFFER_BIT;
  }
  std::memset(cache_.scissor, 0, sizeof cache_.scissor);
  cache_.program = 0;
  g.glUseProgram(0);
  if (targetIsTexture()) {
    g.glDisable(GL_SCISSOR_TEST);
  } else {
    // The clear stays inside the Stage3D rectangle of the shared surface.
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(platformContext_->surfaceOffsetX(), platformContext_->surfaceOffsetY(), state().current.width,
                state().current.height);
  }
  g.glClear(mask);
  g.glDisable(GL_SCISSOR_TEST);
}

void GlDevice3D::applySamplers() {
  const GLFunctions& g = gl();
  const Device3DState& s = state();
  uint64_t words[kTextureSlots3D] = {};
  for (int32_t i = 0; i < kTextureSlots3D; i++) {
    Texture3DBase* t = s.textures[i];
    if (!t) continue;
    uint64_t word = s.samplerWords[i];
    if (i < kVertexTextureSlots3D && AgalSampler{word}.type() != 5) word = s.vertexSamplerWords[i];
    words[i] = word;
    if (t->kind() == kResourceVideoTexture) static_cast<GlVideoTexture3D*>(t)->refreshForSampler(i);
    GlTextureBinding* binding = glTextureBindingOf(t);
    if (!binding || AgalSampler{word}.mipmap() == 0) continue;
    if (t->kind() == kResourceTexture && t->needsMipmapRegeneration) {
      regenerateMipmaps(*binding, cache_);
      t->needsMipmapRegeneration = false;
    } else if (t->kind() == kResourceCubeTexture) {
      auto* cube = static_cast<GlCubeTexture3D*>(t);
      if (cube->facesRenderedTo || t->needsMipmapRegeneration) {
        regenerateMipmaps(*binding, cache_);
        cube->facesRenderedTo = 0;
        t->needsMipmapRegeneration = false;
      }
    }
  }
  int32_t unit = 0, active = -1;
  for (int32_t i = 0; i < kTextureSlots3D && unit < 32; i++) {
    Texture3DBase* t = s.textures[i];
    GlTextureBinding* binding = glTextureBindingOf(t);
    if (!binding) continue;
    // A video texture without a frame to show, or whose sampling is off, leaves its unit as it was.
    if (t->kind() == kResourceVideoTexture) {
      const auto* video = static_cast<const GlVideoTexture3D*>(t);
      if (!video->samplingEnabled || !video->hasFrame() || binding->currentName == 0) continue;
    }
    const AgalSampler word{words[i]};
    const uint32_t encoding = t->compressedEncoding();
    const bool twoPlanes = encoding == 32 || (encoding == 64 && word.readMode() == 6);
    const int32_t units = twoPlanes && unit + 1 < 32 ? 2 : 1;
    if (cache_.unitTexture[unit] != int32_t(t->id()) || (units == 2 && cache_.unitTexture[unit + 1] != -1)) {
      for (int32_t k = 0; k < units; k++) {
        cache_.unitTexture[unit + k] = k == 0 ? int32_t(t->id()) : -1;
        if (active != unit + k) {
          g.glActiveTexture(GL_TEXTURE0 + GLenum(unit + k));
          active = unit + k;
        }
        g.glBindTexture(binding->target, k == 0 ? binding->currentName : binding->currentAlphaName);
      }
    }
    uint32_t mip = word.mipmap();
    if (cubeMipWorkaround && t->kind() == kResourceCubeTexture && mip == kMipNone) mip = kMipNearest;
    const AgalSampler cached{binding->cachedSamplerWord};
    const bool cachedValid = cached.type() == 5;
    const auto onUnits = [&](GLenum pname, GLint value) {
      for (int32_t k = 0; k < units; k++) {
        if (active != unit + k) {
          g.glActiveTexture(GL_TEXTURE0 + GLenum(unit + k));
          active = unit + k;
        }
        g.glTexParameteri(binding->target, pname, value);
      }
    };
    if (!cachedValid || cached.filter() != word.filter() || cached.mipmap() != mip) {
      onUnits(GL_TEXTURE_MAG_FILTER, word.filter() == kFilterNearest ? GL_NEAREST : GL_LINEAR);
      onUnits(GL_TEXTURE_MIN_FILTER, GLint(minFilter(word.filter(), mip)));
    }
    if (binding->target != GL_TEXTURE_CUBE_MAP && (!cachedValid || cached.wrapping() != word.wrapping())) {
      const uint32_t wrap = word.wrapping();
      onUnits(GL_TEXTURE_WRAP_S,
              (wrap == kWrapRepeat || wrap == kWrapRepeatUClampV) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
      onUnits(GL_TEXTURE_WRAP_T,
              (wrap == kWrapRepeat || wrap == kWrapClampURepeatV) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    }
    uint64_t stored = words[i];
    if (mip != word.mipmap()) stored = (stored & ~(uint64_t(0xF) << 56)) | (uint64_t(mip) << 56);
    binding->cachedSamplerWord = stored;
    unit += units;
  }
}

void GlDevice3D::applyVertexStreams(bool stateChanged) {
  const GLFunctions& g = gl();
  const Device3DState& s = state();
  const int32_t maxAttribs = std::min(maxVertexAttribs, 16);
  if (stateChanged) {
    for (int32_t i = 0; i < maxAttribs; i++) g.glVertexAttrib4f(GLuint(i), 0, 0, 0, 1);
  }
  const bool rebind = adrenoRebind && programChanged;
  int32_t attribute = 0;
  for (int32_t slot = 0; slot < kVertexStreams3D; slot++) {
    const VertexStream3D& stream = s.streams[slot];
    if (!stream.format || !stream.buffer) continue;
    auto* buffer = static_cast<GlVertexBuffer3D*>(stream.buffer);
    const int32_t i = attribute++;
    GlStateCache::Stream& cached = cache_.streams[i];
    // Bytes collected in a shadow copy go to GL before any draw that reads the buffer, also when the stream
    // itself is unchanged.
    if (buffer->storage.inBufferObject && buffer->storage.memory && buffer->storage.pendingBytes) {
      bindGlBuffer(*this, GL_ARRAY_BUFFER, buffer->storage.glName, buffer->id());
      uploadPendingShadow(GL_ARRAY_BUFFER, buffer->storage.memory, buffer->storage.pendingBytes,
                          buffer->byteSize(), buffer->bufferUsage);
      buffer->storage.pendingBytes = 0;
    }
    if (!stateChanged && cached.offset == stream.offset && cached.buffer == buffer->id() &&
        cached.format == stream.format && !rebind) {
      continue;
    }
    cached = {stream.offset, buffer->id(), stream.format};
    const bool bytes = stream.format == kVertexBytes4;
    const GLenum type = bytes ? GL_UNSIGNED_BYTE : GL_FLOAT;
    int64_t pointer = 0;
    GlStateCache::StreamPointer& p = cache_.streamPointer[i];
    if (buffer->storage.inBufferObject) {
      bindGlBuffer(*this, GL_ARRAY_BUFFER, buffer->storage.glName, buffer->id());
      pointer = stream.offset;
    } else {
      pointer = int64_t(reinterpret_cast<intptr_t>(buffer->storage.memory + stream.offset));
      p.pointer = -1;
    }
    if (cache_.streamEnabled[i] != 1) {
      cache_.streamEnabled[i] = 1;
      p.pointer = -1;
      if (i < maxAttribs) g.glEnableVertexAttribArray(GLuint(i));
    }
    const int32_t components = int32_t(stream.format / 16);
    const int32_t stride = int32_t(buffer->data32PerVertex * 4);
    if (p.pointer != pointer || p.components != components || p.type != type || p.normalized != bytes ||
        p.stride != stride || p.buffer != buffer->id() || rebind) {
      p = {pointer, components, stride, type, bytes, buffer->id()};
      if (i < maxAttribs) {
        g.glVertexAttribPointer(GLuint(i), components, type, bytes ? GL_TRUE : GL_FALSE, stride,
                                reinterpret_cast<const void*>(intptr_t(pointer)));
        if (buffer->instancesPerElement) g.glVertexAttribDivisor(GLuint(i), buffer->instancesPerElement);
      }
    }
  }
  for (int32_t i = attribute; i < 16; i++) {
    if (cache_.streamEnabled[i] == 0 && cache_.streams[i].format == 0) continue;
    cache_.streams[i] = {};
    cache_.streamPointer[i].pointer = -1;
    cache_.streamEnabled[i] = 0;
    if (i < maxAttribs) g.glDisableVertexAttribArray(GLuint(i));
  }
}

void GlDevice3D::sendConstants(bool toTexture) {
  const GLFunctions& g = gl();
  auto* program = static_cast<GlProgram3D*>(state().program);
  const int32_t* t = program->shaderProgram->constantLocations();
  if (!t) return;
  const Device3DState& s = state();
  const int32_t highestVertex = std::min(t[202], kVertexRegisters3D - 1);
  if (t[0] >= 0) {
    // One location for the whole array: runs of changed registers, one call a run.
    int32_t runStart = -1;
    const auto flush = [&](int32_t end) {
      if (runStart < 0) return;
      const int32_t count = end - runStart;
      std::memcpy(program->vertexShadow[runStart], s.vertexConstants[runStart], size_t(count) * 16);
      const int32_t location = t[GlShaderProgram::kVertexConstantBase + runStart];
      g.glUniform4fv(location >= 0 ? location : t[0] + runStart, count, s.vertexConstants[runStart]);
      runStart = -1;
    };
    for (int32_t r = 0; r <= highestVertex; r++) {
      if (std::memcmp(program->vertexShadow[r], s.vertexConstants[r], 16) != 0) {
        if (runStart < 0) runStart = r;
      } else {
        flush(r);
      }
    }
    flush(highestVertex + 1);
  } else {
    for (int32_t r = 0; r <= highestVertex; r++) {
      const int32_t location = t[GlShaderProgram::kVertexConstantBase + r];
      if (location < 0 || std::memcmp(program->vertexShadow[r], s.vertexConstants[r], 16) == 0) continue;
      std::memcpy(program->vertexShadow[r], s.vertexConstants[r], 16);
      g.glUniform4fv(location, 1, s.vertexConstants[r]);
    }
  }
  const int32_t highestFragment = std::min(t[1], kFragmentRegisters3D - 1);
  for (int32_t r = 0; r <= highestFragment; r++) {
    const int32_t location = t[GlShaderProgram::kFragmentConstantBase + r];
    if (location < 0 || std::memcmp(program->fragmentShadow[r], s.fragmentConstants[r], 16) == 0) continue;
    std::memcpy(program->fragmentShadow[r], s.fragmentConstants[r], 16);
    g.glUniform4fv(location, 1, s.fragmentConstants[r]);
  }
  const int32_t yflipLocation = t[GlShaderProgram::kYflipEntry];
  const float yflip = toTexture ? -1.0f : 1.0f;
  if (yflipLocation >= 0 && program->yflip != yflip) {
    program->yflip = yflip;
    g.glUniform1f(yflipLocation, yflip);
  }
}

void GlDevice3D::applyScissor(bool toTexture, int32_t targetWidth, int32_t targetHeight) {
  const Device3DState& s = state();
  const int32_t wanted[4] = {s.scissorX, s.scissorY, s.scissorWidth, s.scissorHeight};
  if (std::memcmp(wanted, cache_.scissor, sizeof wanted) == 0) return;
  std::memcpy(cache_.scissor, wanted, sizeof wanted);
  const GLFunctions& g = gl();
  if (wanted[2] < 1 || wanted[3] < 1) {
    g.glDisable(GL_SCISSOR_TEST);
    return;
  }
  const double sx = s.current.scaleX > 0 ? s.current.scaleX : 1.0,
               sy = s.current.scaleY > 0 ? s.current.scaleY : 1.0;
  int64_t left = std::llround(wanted[0] * sx), top = std::llround(wanted[1] * sy);
  int64_t right = std::llround((int64_t(wanted[0]) + wanted[2]) * sx);
  int64_t bottom = std::llround((int64_t(wanted[1]) + wanted[3]) * sy);
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, targetWidth);
  bottom = std::min<int64_t>(bottom, targetHeight);
  if (right <= left || bottom <= top) left = right = top = bottom = 0;
  g.glEnable(GL_SCISSOR_TEST);
  if (toTexture) {
    g.glScissor(GLint(left), GLint(top), GLsizei(right - left), GLsizei(bottom - top));
  } else {
    g.glScissor(GLint(platformContext_->surfaceOffsetX() + left),
                GLint(platformContext_->surfaceOffsetY() + targetHeight - bottom), GLsizei(right - left),
                GLsizei(bottom - top));
  }
}

void GlDevice3D::executeTriangles(GlRenderTarget3D* target, bool stateChanged) {
  const GLFunctions& g = gl();
  const Device3DState& s = state();
  applySamplers();
  auto* program = static_cast<GlProgram3D*>(s.program);
  if (adrenoRebind) programChanged = cache_.program != program->id();
  const bool toTexture = targetIsTexture();
  if (toTexture != cache_.targetIsTextureCached) {
    cache_.targetIsTextureCached = toTexture;
    cache_.cullFace = 0xFF;
    cache_.stencilMode = 4;
    cache_.invalidateScissor();
  }
  // Blend.
  if (s.blendSource != cache_.blendSource || s.blendDestination != cache_.blendDestination) {
    cache_.blendSource = s.blendSource;
    cache_.blendDestination = s.blendDestination;
    if (s.blendSource == kBlendOne && s.blendDestination == kBlendZero) {
      g.glDisable(GL_BLEND);
    } else {
      g.glEnable(GL_BLEND);
      g.glBlendFunc(blendFactor(s.blendSource), blendFactor(s.blendDestination));
    }
  }
  // Culling: the screen image is drawn upside down, which reverses the winding.
  if (s.culling != cache_.cullFace) {
    cache_.cullFace = s.culling;
    if (s.culling == kFaceNone) {
      g.glDisable(GL_CULL_FACE);
    } else {
      g.glEnable(GL_CULL_FACE);
      GLenum face = GL_FRONT_AND_BACK;
      if (s.culling == kFaceFront) face = toTexture ? GL_FRONT : GL_BACK;
      if (s.culling == kFaceBack) face = toTexture ? GL_BACK : GL_FRONT;
      g.glCullFace(face);
    }
  }
  // Depth.
  const bool hasDepth = target->hasDepthStencilStorage();
  const bool depthWrite = (s.writeFlags & 0x10) != 0;
  if (s.depthCompare != cache_.depthCompare || hasDepth != cache_.depthHasBuffer ||
      depthWrite != cache_.depthWriteOn) {
    cache_.depthCompare = s.depthCompare;
    cache_.depthHasBuffer = hasDepth;
    cache_.depthWriteOn = depthWrite;
    if (hasDepth && (s.depthCompare != kCompareAlways || depthWrite)) {
      g.glEnable(GL_DEPTH_TEST);
      g.glDepthFunc(compareFunction(s.depthCompare));
      g.glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
      cache_.depthTestOn = true;
    } else {
      g.glDisable(GL_DEPTH_TEST);
      cache_.depthTestOn = false;
    }
  }
  // Stencil.
  const int32_t mode = hasDepth ? stencilMode() : 0;
  if (mode == 0) {
    if (cache_.stencilMode != 0) {
      cache_.stencilMode = 0;
      g.glDisable(GL_STENCIL_TEST);
    }
  } else {
    uint32_t blocks[8];
    std::memcpy(blocks, s.stencilBack.codes, 16);
    std::memcpy(blocks + 4, s.stencilFront.codes, 16);
    if (mode != cache_.stencilMode || s.stencilReference != cache_.stencilReference ||
        s.stencilReadMask != cache_.stencilReadMask || s.stencilWriteMask != cache_.stencilWriteMask ||
        std::memcmp(blocks, cache_.stencilBlocks, sizeof blocks) != 0) {
      cache_.stencilMode = mode;
      cache_.stencilReference = s.stencilReference;
      cache_.stencilReadMask = s.stencilReadMask;
      cache_.stencilWriteMask = s.stencilWriteMask;
      std::memcpy(cache_.stencilBlocks, blocks, sizeof blocks);
      g.glEnable(GL_STENCIL_TEST);
      g.glStencilMask(s.stencilWriteMask);
      const auto apply = [&](const StencilBlock3D& b, bool separate, GLenum face) {
        if (separate) {
          g.glStencilFuncSeparate(face, compareFunction(b.codes[0]), s.stencilReference, s.stencilReadMask);
          g.glStencilOpSeparate(face, stencilOp(b.codes[2]), stencilOp(b.codes[1]), stencilOp(b.codes[3]));
        } else {
          g.glStencilFunc(compareFunction(b.codes[0]), s.stencilReference, s.stencilReadMask);
          g.glStencilOp(stencilOp(b.codes[2]), stencilOp(b.codes[1]), stencilOp(b.codes[3]));
        }
      };
      if (mode == 3) {
        apply(s.stencilBack, true, toTexture ? GL_BACK : GL_FRONT);
        apply(s.stencilFront, true, toTexture ? GL_FRONT : GL_BACK);
      } else {
        apply(mode == 1 ? s.stencilBack : s.stencilFront, false, 0);
      }
    }
  }
  // Colour mask.
  const uint32_t colourMask = s.writeFlags & 0xF;
  if (colourMask != cache_.colourMask) {
    cache_.colourMask = colourMask;
    g.glColorMask(colourMask & 1, (colourMask >> 1) & 1, (colourMask >> 2) & 1, (colourMask >> 3) & 1);
  }
  applyVertexStreams(stateChanged);
  if (program->id() != cache_.program) {
    cache_.program = program->id();
    program->shaderProgram->use();
  }
  sendConstants(toTexture);
  applyScissor(toTexture, s.current.width, s.current.height);
  // Index buffer.
  auto* indices = static_cast<GlIndexBuffer3D*>(s.command.indexBuffer);
  const void* pointer = nullptr;
  const uint64_t offset = uint64_t(std::max(s.command.firstIndex, 0)) * 2;
  if (indices->storage.inBufferObject) {
    if (cache_.elementBuffer != indices->id()) {
      g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->storage.glName);
      cache_.elementBuffer = indices->id();
    }
    if (indices->storage.memory && indices->storage.pendingBytes) {
      uploadPendingShadow(GL_ELEMENT_ARRAY_BUFFER, indices->storage.memory, indices->storage.pendingBytes,
                          indices->byteSize(), indices->bufferUsage);
      indices->storage.pendingBytes = 0;
    }
    pointer = reinterpret_cast<const void*>(uintptr_t(offset));
  } else {
    pointer = indices->storage.memory + offset;
  }
  const GLsizei count = GLsizei(s.command.triangleCount * 3);
  if (s.command.instancing[1] > 0) {
    g.glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, pointer, s.command.instancing[1]);
  } else {
    g.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, pointer);
  }
  programChanged = false;
}

}  // namespace coreplayer
