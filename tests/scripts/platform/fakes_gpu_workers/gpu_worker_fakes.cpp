// The fakes of gpu_worker_fakes.h.
#include "tests/scripts/platform/fakes_gpu_workers/gpu_worker_fakes.h"

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"

namespace scripts_platform {

namespace fakes {

GpuWorkerFakes& gpuWorkerFakes() {
  static GpuWorkerFakes state;
  return state;
}

void resetGpuWorkerFakes() {
  gpuWorkerFakes() = GpuWorkerFakes{};
}

namespace {

void record(const char* name, int32_t sampler, const void* texture) {
  gpuWorkerFakes().calls.push_back(std::string(name) + "(" + std::to_string(sampler) + "," +
                                   (texture ? "texture" : "null") + ")");
}

}  // namespace

}  // namespace fakes

namespace natives {

using fakes::gpuWorkerFakes;

void Context3D_private_setTextureInternal(coreplayer::Context3DObject*, int32_t sampler,
                                          coreplayer::Texture3DObject* texture) {
  fakes::record("setTextureInternal", sampler, texture);
}

void Context3D_private_setCubeTextureInternal(coreplayer::Context3DObject*, int32_t sampler,
                                              coreplayer::TextureCube3DObject* texture) {
  fakes::record("setCubeTextureInternal", sampler, texture);
}

void Context3D_private_setRectangleTextureInternal(coreplayer::Context3DObject*, int32_t sampler,
                                                   coreplayer::TextureRectangle3DObject* texture) {
  fakes::record("setRectangleTextureInternal", sampler, texture);
}

void Context3D_private_setVideoTextureInternal(coreplayer::Context3DObject*, int32_t sampler,
                                               coreplayer::TextureVideo3DObject* texture) {
  fakes::record("setVideoTextureInternal", sampler, texture);
}

void Context3D_private_setRenderToTextureInternal(coreplayer::Context3DObject*,
                                                  coreplayer::TextureBase3DObject*, int32_t targetType,
                                                  bool enableDepthAndStencil, int32_t antiAlias,
                                                  int32_t surfaceSelector, int32_t colorOutputIndex) {
  gpuWorkerFakes().calls.push_back("setRenderToTextureInternal(" + std::to_string(targetType) + "," +
                                   (enableDepthAndStencil ? "true" : "false") + "," +
                                   std::to_string(antiAlias) + "," + std::to_string(surfaceSelector) + "," +
                                   std::to_string(colorOutputIndex) + ")");
}

void Context3D_clear(coreplayer::Context3DObject*, double, double, double, double, double, uint32_t stencil,
                     uint32_t mask) {
  gpuWorkerFakes().calls.push_back("clear(" + std::to_string(stencil) + "," + std::to_string(mask) + ")");
}

}  // namespace natives

}  // namespace scripts_platform
