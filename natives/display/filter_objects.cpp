// Filter records back to script objects, and the shader filter's preparation (filter_objects.h).
#include "natives/display/filter_objects.h"

#include "natives/display/display_handover.h"
#include "natives/display/shader_jobs.h"
#include "natives/display/shader_objects.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kNoShaderCode = 2171;
constexpr int32_t kNoShaderProgram = 2004;

int32_t scriptClassOf(const BitmapFilterCore& record) {
  switch (record.filterType()) {
    case kFilterDropShadow:
      return ids::kClass_DropShadowFilter;
    case kFilterBlur:
      return ids::kClass_BlurFilter;
    case kFilterGlow:
      return ids::kClass_GlowFilter;
    case kFilterBevel:
      return ids::kClass_BevelFilter;
    case kFilterGradientGlow:
    case kFilterGradientBevel:
      return static_cast<const GradientFilterCore&>(record).bevel ? ids::kClass_GradientBevelFilter
                                                                  : ids::kClass_GradientGlowFilter;
    case kFilterConvolution:
      return ids::kClass_ConvolutionFilter;
    case kFilterColorMatrix:
      return ids::kClass_ColorMatrixFilter;
    case kFilterDisplacementMap:
      return ids::kClass_DisplacementMapFilter;
    case kFilterShader:
      return ids::kClass_ShaderFilter;
    default:
      return -1;
  }
}

// The parameter block of the drop-shadow family.
void copyShadowParameters(const DropShadowFilterCore& from, DropShadowFilterCore& to) {
  to.color = from.color;
  to.color2 = from.color2;
  to.blurX = from.blurX;
  to.blurY = from.blurY;
  to.quality = from.quality;
  to.strength = from.strength;
  to.angle = from.angle;
  to.distance = from.distance;
  to.inner = from.inner;
  to.knockout = from.knockout;
  to.compositeSource = from.compositeSource;
  to.bevel = from.bevel;
  to.full = from.full;
}

}  // namespace

BitmapFilterObject* BitmapFilterObject::fromRecord(PlayerToplevel* toplevel, const BitmapFilterCore& record) {
  const int32_t index = scriptClassOf(record);
  korvex::ClassClosure* cls = index >= 0 ? toplevel->platformClass(index) : nullptr;
  if (!cls) return nullptr;
  korvex::Atom argv[1] = {cls->toAtom()};
  auto* made = dynamic_cast<BitmapFilterObject*>(
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv))));
  BitmapFilterCore* target = made ? made->filterRecord() : nullptr;
  if (!target || target->filterType() != record.filterType()) return made;
  switch (record.filterType()) {
    case kFilterBlur: {
      auto& to = static_cast<BlurFilterCore&>(*target);
      const auto& from = static_cast<const BlurFilterCore&>(record);
      to.blurX = from.blurX;
      to.blurY = from.blurY;
      to.quality = from.quality;
      break;
    }
    case kFilterDropShadow:
    case kFilterGlow:
    case kFilterBevel:
      copyShadowParameters(static_cast<const DropShadowFilterCore&>(record),
                           static_cast<DropShadowFilterCore&>(*target));
      break;
    case kFilterGradientGlow:
    case kFilterGradientBevel: {
      auto& to = static_cast<GradientFilterCore&>(*target);
      const auto& from = static_cast<const GradientFilterCore&>(record);
      copyShadowParameters(from, to);
      to.stopCount = from.stopCount;
      to.ratios = from.ratios;
      to.colors = from.colors;
      to.ramp = from.ramp;
      break;
    }
    case kFilterColorMatrix: {
      auto& to = static_cast<ColorMatrixFilterCore&>(*target);
      to.matrix = static_cast<const ColorMatrixFilterCore&>(record).matrix;
      to.prepareMatrix();
      break;
    }
    case kFilterConvolution:
      static_cast<ConvolutionFilterCore&>(*target).copyFrom(
          static_cast<const ConvolutionFilterCore&>(record));
      break;
    case kFilterDisplacementMap:
      static_cast<DisplacementMapFilterCore&>(*target).copyFrom(
          static_cast<const DisplacementMapFilterCore&>(record));
      break;
    case kFilterShader:
      static_cast<ShaderFilterCore&>(*target).copyFrom(static_cast<const ShaderFilterCore&>(record));
      break;
    default:
      break;
  }
  return made;
}

bool shaderHasData(korvex::ScriptObject* shader) {
  return shader && displayHandover().shaderData(shader) != nullptr;
}

void ShaderFilterObject::prepareFilter() {
  if (!shaderHasData(shader.get())) toplevel()->throwArgumentError(kNoShaderCode);
  // The program factory makes no programs on this system, so the record never takes one.
  auto* s = dynamic_cast<ShaderObject*>(shader.get());
  if (!s || !makeShaderProgram(s->data.get(), 1, s->precision))
    toplevel()->throwArgumentError(kNoShaderProgram);
}

}  // namespace coreplayer
