// The GLSL text of every display-list program, put together from fixed fragments by the key: the vertex
// stage of fills (plain, scale-9, expanded strokes, texture coordinates), the solid, bitmap, YUV and gradient
// lookups, the colour transform, the blend lines (with and without framebuffer fetch), and the fixed texture
// copy and glyph programs. The texts are those the renderer has always used; the uniforms a draw loads into
// them come with the draw set-up.
#include "render/gl/renderer/gl_renderer.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

namespace {

constexpr int32_t kVertex = 0;
constexpr int32_t kFragment = 1;

constexpr const char* kPremultiply = "cur_color.rgb *= cur_color.a;\n";

constexpr const char* kTangent =
    "vec2 model_tang = vec2(a_normal.y, -a_normal.x);\n"
    "vec2 world_tang = model_tang.xy * u_modelTransform.xw\n"
    "                + model_tang.yx * u_modelTransform.zy;\n"
    "len = dot(world_tang,world_tang);\n"
    "float invlen = inversesqrt(len+(0.000062));\n";

std::string tangent(const char* before, const char* after) {
  return std::string(before) + kTangent + after;
}

}  // namespace

void GLRenderer::emitVertexStage(GlslShaderBuilder& b, bool scale9, bool scale9Mapping, uint32_t strokeType,
                                 bool projective, bool needsTexCoords, bool perVertexUvt) const {
  if (scale9) {
    b.appendDeclarations(
        kVertex, "uniform vec4 u_viewTransform;\nuniform float u_screenDepth;\nattribute vec2 a_position;\n");
  } else {
    b.appendDeclarations(
        kVertex,
        "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
        "uniform float u_screenDepth;\nattribute vec2 a_position;\n");
  }
  b.addAttributeBinding(0, "a_position");
  if (!scale9) {
    b.appendBody(
        kVertex,
        "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n"
        "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
        "0)+u_modelOffset.xyz,1.0);\n");
  } else {
    b.appendBody(kVertex,
                 "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n");
    b.appendDeclarations(
        kVertex,
        "uniform\tvec4 s9_inner;\t\t\nuniform\tmat4 s9_slice[9];\t\nuniform\tmat4 s9_toRoot;\t\t\n"
        "uniform\tmat4 s9_composite;\t\n");
    b.appendBody(kVertex,
                 "// <scale9>9  \n"
                 "vec4 pt9 = s9_composite * vec4( a_position.x, a_position.y, 0.0, 1.0 );\t\t\n"
                 "float slice = 3.0*step( s9_inner.y, pt9.y ) + 3.0*step( s9_inner.w, pt9.y );\t\n"
                 "slice += step( s9_inner.x, pt9.x ) + step( s9_inner.z, pt9.x );\t\t\t\t\n"
                 "pt9 = s9_slice[int(slice)] * pt9;\t\t\t\t\t\t\t\t\t\t\t\n"
                 "world_pos = s9_toRoot * pt9;\t\t\t\t\t\n"
                 "// </scale9> \n");
    if (scale9Mapping) b.appendDeclarations(kVertex, "uniform mat4 s9_mapping; \n");
  }
  if (strokeType > 2) {
    b.appendDeclarations(
        kVertex,
        "uniform vec4 u_normalMatrix;\nuniform float u_halfStrokeWidth;\nattribute vec2 a_normal;\n");
    b.appendBody(
        kVertex,
        "vec2 world_norm = vec2(dot(u_normalMatrix.xy,a_normal), dot(u_normalMatrix.zw,a_normal));\n"
        "float len = dot(world_norm,world_norm);\nlen = inversesqrt(len+(0.000062));\n"
        "len *= u_halfStrokeWidth;\nworld_norm *= len;\nworld_pos += vec4(vec3(world_norm,0.0),0.0);\n");
    b.addAttributeBinding(1, "a_normal");
    if (strokeType == 6) {
      b.appendDeclarations(kVertex, "attribute vec2 a_angle;\nattribute float a_squareid;\n");
      b.appendBody(kVertex, tangent("",
                                    "world_tang *= (invlen * u_halfStrokeWidth);\n"
                                    "world_pos += vec4(a_squareid * a_angle.x * world_tang, 0,0);\n")
                                .c_str());
      b.addAttributeBinding(4, "a_angle");
      b.addAttributeBinding(5, "a_squareid");
    } else if (strokeType == 5) {
      b.appendDeclarations(kVertex,
                           "attribute vec2 a_angle;\nattribute float a_roundid;\nvarying vec2 v_rejectUV;\n");
      b.appendBody(kVertex, tangent("float roundscale = a_roundid * (1.0 - a_angle.y);\n",
                                    "world_tang *= (invlen * u_halfStrokeWidth);\n"
                                    "world_pos += vec4(roundscale * a_angle.x * world_tang, 0,0);\n"
                                    "world_pos += vec4(roundscale * a_angle.y * world_norm, 0,0);\n"
                                    "v_rejectUV = vec2((a_roundid!=0.0)? 1.0 : a_angle.y,a_angle.x);\n")
                                .c_str());
      b.addAttributeBinding(4, "a_angle");
      b.addAttributeBinding(5, "a_roundid");
    } else if (strokeType == 4) {
      b.appendDeclarations(
          kVertex, "uniform float u_miterLimit;\nattribute vec2 a_angle;\nattribute float a_miterid;\n");
      b.appendBody(
          kVertex,
          tangent("float miterscale = a_miterid * clamp(a_angle.x/a_angle.y, -u_miterLimit, u_miterLimit);\n",
                  "world_tang *= (invlen * u_halfStrokeWidth * miterscale);\n"
                  "world_pos += vec4(world_tang,0.0,0.0);\n")
              .c_str());
      b.addAttributeBinding(4, "a_angle");
      b.addAttributeBinding(5, "a_miterid");
    }
  }
  if (needsTexCoords) {
    b.appendDeclarations(kVertex, "uniform mat4 u_textureMatrix;\n");
    b.appendDeclarations(kVertex,
                         projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
    if (projective && perVertexUvt) {
      // The vertex's own texture coordinates, wherever a scale-9 grid puts its position.
      b.appendDeclarations(kVertex, "attribute vec3 a_uvt;\n");
      b.addAttributeBinding(2, "a_uvt");
      b.appendBody(
          kVertex,
          "vec4 tmpuvt = vec4(a_uvt,1.0);\ntmpuvt.xy *= tmpuvt.z;\nv_texCoord = u_textureMatrix * tmpuvt;\n");
    } else if (strokeType > 1 || scale9) {
      b.appendBody(kVertex, scale9Mapping ? "v_texCoord = ( u_textureMatrix * s9_mapping * world_pos).xy;\n"
                                          : "v_texCoord = (u_textureMatrix * world_pos).xy;\n");
    } else if (!projective) {
      b.appendBody(kVertex, "v_texCoord = (u_textureMatrix * object_pos).xy;\n");
    } else {
      b.appendBody(kVertex, "v_texCoord = u_textureMatrix * object_pos;\n");
    }
  }
  b.appendBody(kVertex,
               "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
               "u_viewTransform.zw,u_screenDepth),1.0);\n");
}

void GLRenderer::emitBitmapFill(GlslShaderBuilder& b, bool projective, bool swapRedBlue, bool repeat,
                                uint32_t yuvMode) const {
  b.appendDeclarations(kFragment,
                       projective ? "varying highp vec4 v_texCoord;\n" : "varying vec2 v_texCoord;\n");
  if (yuvMode & (8 | 0x10)) {
    b.appendDeclarations(
        kFragment,
        "uniform sampler2D u_ytexture;\nuniform sampler2D u_uvtexture;\nuniform mat3 u_yuvtorgb;\n"
        "uniform vec3 u_yuvoffset;\n");
    b.addSamplerBinding(0, "u_ytexture", true);
    b.addSamplerBinding(1, "u_uvtexture", true);
    b.appendBody(kFragment, (yuvMode & 8)
                                ? "cur_color.r = texture2D(u_ytexture, v_texCoord).r;\ncur_color.a = 1.0;\n"
                                : "cur_color.ra = texture2D(u_ytexture, v_texCoord).ra;\n");
    b.appendBody(kFragment, "cur_color.gb = texture2D(u_uvtexture, v_texCoord).ra;\n");
    b.appendBody(kFragment,
                 "cur_color.rgb = (cur_color.rgb + u_yuvoffset) * u_yuvtorgb;\n"
                 "cur_color.rgb = clamp( cur_color.rgb, 0.0, 1.0 );\n");
  } else {
    b.appendDeclarations(kFragment, "uniform sampler2D u_texture;\n");
    b.addSamplerBinding(0, "u_texture", true);
    if (projective && !repeat && projectiveLookup_)
      b.appendBody(kFragment, "cur_color = texture2DProj(u_texture, v_texCoord.xyz);\n");
    else if (projective)
      b.appendBody(kFragment,
                   "vec2 tmptexCoord = fract(v_texCoord.xy/v_texCoord.z);\ncur_color = texture2D(u_texture, "
                   "tmptexCoord);\n");
    else if (repeat)
      b.appendBody(kFragment,
                   "vec2 tmptexCoord = fract(v_texCoord);\ncur_color = texture2D(u_texture, tmptexCoord);\n");
    else
      b.appendBody(kFragment, "cur_color = texture2D(u_texture, v_texCoord);\n");
  }
  if (swapRedBlue) b.appendBody(kFragment, "cur_color = cur_color.zyxw;\n");
}

void GLRenderer::emitGradientFill(GlslShaderBuilder& b, uint32_t gradientType, bool repeat) const {
  b.appendDeclarations(kFragment, "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
  b.addSamplerBinding(0, "u_texture", true);
  // A repeating gradient wraps its ramp position here and samples a clamped ramp: the texture's own wrap
  // would blend the last and the first stop at every seam. The seam is where the software renderer's ramp
  // index wraps: at whole periods for linear gradients (the index is floor(256 t)), half a ramp entry early
  // for radial and focal ones (the index is 256 t rounded to the nearest entry).
  switch (gradientType) {
    case 0:
      b.appendBody(kFragment, repeat ? "cur_color = texture2D(u_texture, vec2(fract(v_texCoord.x), 0.0));\n"
                                     : "cur_color = texture2D(u_texture, v_texCoord);\n");
      break;
    case 1:
      b.appendBody(kFragment, "float len = length( v_texCoord );\n");
      if (repeat) b.appendBody(kFragment, "len = fract(len + 0.001953125);\n");
      b.appendBody(kFragment, "cur_color = texture2D(u_texture, vec2(len, 0.0));\n");
      break;
    case 2:
      b.appendDeclarations(kFragment, "uniform float u_focal;\nuniform float u_focalDenom;\n");
      b.appendBody(
          kFragment,
          "float x = (v_texCoord.x - u_focal);\n"
          "x = ((x*u_focal) + sqrt( x*x + (v_texCoord.y*v_texCoord.y)*u_focalDenom)) / u_focalDenom;\n");
      if (repeat) b.appendBody(kFragment, "x = fract(x + 0.001953125);\n");
      b.appendBody(kFragment, "cur_color = texture2D(u_texture, vec2(x, 0.0));\n");
      break;
    default:
      break;
  }
}

void GLRenderer::emitColorTransform(GlslShaderBuilder& b, bool hasTransform, bool alphaOnly,
                                    bool premultiplied) const {
  if (hasTransform && alphaOnly) {
    b.appendDeclarations(kFragment, "uniform float u_alpha_scale;\n");
    if (premultiplied) {
      b.appendBody(kFragment, "  cur_color *= u_alpha_scale;\n");
    } else {
      b.appendBody(kFragment, "  cur_color.a *= u_alpha_scale;\n");
      b.appendBody(kFragment, kPremultiply);
    }
  } else if (hasTransform) {
    b.appendDeclarations(kFragment, "uniform vec4 u_ct_scale;\nuniform vec4 u_ct_bias;\n");
    b.appendBody(kFragment,
                 premultiplied
                     ? "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n"
                       "  cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n"
                     : "if ( cur_color.a!=0.0 ) cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), "
                       "0.0, 1.0 );\n");
    b.appendBody(kFragment, kPremultiply);
  } else if (!premultiplied) {
    b.appendBody(kFragment, kPremultiply);
  }
}

void GLRenderer::emitBlendMode(GlslShaderBuilder& b, uint32_t mode) const {
  if (framebufferFetch_)
    emitFramebufferFetchBlend(b, mode);
  else if (mode == 10)
    b.appendBody(kFragment, "cur_color.rgb = cur_color.aaa;\n");
}

void GLRenderer::emitFramebufferFetchBlend(GlslShaderBuilder& b, uint32_t mode) const {
  if (mode == 0) return;
  b.appendDeclarations(kFragment, "#extension GL_NV_shader_framebuffer_fetch : enable\n");
  static constexpr const char* kOverlay =
      "vec4 k0 = (1.0 - cur_color.a)*gl_LastFragColor + ( (1.0-gl_LastFragColor.a) + 2.0*gl_LastFragColor   "
      ") * "
      "cur_color;\n"
      "vec4 k1 = gl_LastFragColor + cur_color - ( gl_LastFragColor * ( 2.0 * cur_color - cur_color.a ) + "
      "gl_LastFragColor.a * ( cur_color.a - cur_color) );\n";
  static constexpr const char* kLightenDarken =
      "vec4 t = gl_LastFragColor + cur_color;\nvec4 k1 = t - gl_LastFragColor * cur_color.a;\n"
      "vec4 k0 = t - cur_color * gl_LastFragColor.a;\nk0.a = k1.a;\n";
  std::string body;
  switch (mode) {
    case 1:
    case 2:
      body = "float a = 1.0 - cur_color.a;\ncur_color = gl_LastFragColor * a + cur_color;\n";
      break;
    case 3:
      body =
          "float sa = 1.0 - cur_color.a;\nfloat da = 1.0 - gl_LastFragColor.a;\n"
          "cur_color = sa * gl_LastFragColor + (da + gl_LastFragColor) * cur_color;\n";
      break;
    case 4:
      body = "cur_color = ( gl_LastFragColor + cur_color ) - ( gl_LastFragColor * cur_color );\n";
      break;
    case 5:
      body = std::string(kLightenDarken) + "cur_color = max(k0,k1);\n";
      break;
    case 6:
      body = std::string(kLightenDarken) + "cur_color = min(k0,k1);\n";
      break;
    case 7:
      body =
          "vec4 k1 = cur_color * gl_LastFragColor.a;\nvec4 k0 = gl_LastFragColor * cur_color.a;\n"
          "vec4 t = min(k0,k1);\nt.a = k1.a;\nt.rgb += t.rgb;\ncur_color = gl_LastFragColor + cur_color - "
          "t;\n";
      break;
    case 8:
      body = "cur_color += gl_LastFragColor;\n";
      break;
    case 9:
      body = "cur_color.rgb = gl_LastFragColor.rgb - cur_color.rgb;\ncur_color.a += gl_LastFragColor.a;\n";
      break;
    case 10:
      body =
          "{\n    vec4 tf = gl_LastFragColor * cur_color.a;\n    tf.rgb += tf.rgb;\n"
          "    cur_color = gl_LastFragColor + cur_color.a - tf;\n}\n";
      break;
    case 11:
      body = "cur_color = gl_LastFragColor * cur_color.a;\n";
      break;
    case 12:
      body = "cur_color = gl_LastFragColor * ( 1.0 - cur_color.a );\n";
      break;
    case 13:
      body = std::string(kOverlay) +
             "bvec4 selk = lessThanEqual ( gl_LastFragColor, vec4(gl_LastFragColor.a*0.5) );\n"
             "cur_color = mix ( k1,k0,vec4(selk) );\n";
      break;
    case 14:
      body = std::string(kOverlay) +
             "bvec4 selk = lessThanEqual ( cur_color, vec4(cur_color.a*0.5) );\ncur_color = mix ( "
             "k1,k0,vec4(selk) );\n";
      break;
    default:
      return;
  }
  b.appendBody(kFragment, body.c_str());
}

void GLRenderer::emitClipDiscard(GlslShaderBuilder& b, uint32_t flags) const {
  if (!(flags & kKeyClipDiscard)) return;
  // The fragment's position is its pixel's centre (no program here shades per sample), so a pixel is drawn
  // whole or not at all, as the scissor box would have it.
  b.appendDeclarations(kFragment,
                       "#ifdef GL_FRAGMENT_PRECISION_HIGH\nuniform highp vec4 u_clipBox;\n#else\n"
                       "uniform mediump vec4 u_clipBox;\n#endif\n");
  b.appendBody(kFragment,
               "if (any(lessThan(gl_FragCoord.xy, u_clipBox.xy)) || "
               "any(greaterThanEqual(gl_FragCoord.xy, u_clipBox.zw))) discard;\n");
}

void GLRenderer::emitBlend(GlslShaderBuilder& b, uint32_t mode, uint32_t flags) const {
  if (blendsThroughDestination(int32_t(mode)) && !(flags & kKeyFixedBlend))
    emitDestinationBlend(b, mode);
  else
    emitBlendMode(b, mode);
}

bool GLRenderer::writeProgram(GlslShaderBuilder& b, const ProgramKey& key) const {
  const uint32_t f = key.flags;
  const uint32_t blend = keyBlendMode(f);
  const bool transform = (f & kKeyColorTransform) != 0;
  const bool alphaOnly = (f & kKeyAlphaOnlyTransform) == kKeyAlphaOnlyTransform;
  if (key.family == kFamilyTextureCopy || key.family == kFamilyTextureCopyOffset) {
    const bool offset = key.family == kFamilyTextureCopyOffset;
    b.appendDeclarations(kVertex, offset ? "precision mediump float;\nattribute vec4 a_position;\n"
                                         : "precision mediump float;\nattribute vec2 a_position;\n");
    b.appendDeclarations(
        kVertex,
        "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
        "uniform mat4 u_textureMatrix;\nvarying vec2 v_texCoord;\nuniform float u_screenDepth;\n");
    b.addAttributeBinding(0, "a_position");
    b.appendBody(kVertex, offset ? "vec4 object_pos = vec4(vec3(a_position.zw,0.0),1.0);\n"
                                   "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                                   "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                                   "object_pos.yx*u_modelTransform.zy, 0) + vec3(a_position.xy, 0.0),1.0);\n"
                                 : "vec4 object_pos = vec4(vec3(a_position,0.0),1.0);\n"
                                   "v_texCoord = (u_textureMatrix * object_pos).xy;\n"
                                   "vec4 world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + "
                                   "object_pos.yx*u_modelTransform.zy, 0)+u_modelOffset.xyz,1.0);\n");
    b.appendBody(
        kVertex,
        "gl_Position = vec4(vec3(u_viewTransform.xy*world_pos.xy+u_viewTransform.zw,u_screenDepth),1.0);\n");
    b.appendDeclarations(
        kFragment, "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
    b.addSamplerBinding(0, "u_texture", true);
    emitClipDiscard(b, f);
    b.appendBody(kFragment, "vec4 cur_color = texture2D(u_texture, v_texCoord );\n");
    emitColorTransform(b, transform, alphaOnly, true);
    emitBlend(b, blend, f);
    b.appendBody(kFragment, "gl_FragColor = cur_color;\n");
    return true;
  }
  if (key.family == kFamilyGlyph) {
    b.appendDeclarations(
        kVertex,
        "uniform vec4 u_viewTransform;\nuniform vec4 u_modelTransform;\nuniform vec4 u_modelOffset;\n"
        "uniform float u_screenDepth;\nuniform mat4 u_textureMatrix;\nattribute vec2 a_position;\n"
        "attribute vec2 a_texCoord;\nattribute vec4 a_color;\nvarying vec2 v_texCoord;\n"
        "varying vec4 v_color;\n");
    b.addAttributeBinding(0, "a_position");
    b.addAttributeBinding(2, "a_texCoord");
    b.addAttributeBinding(3, "a_color");
    b.appendBody(
        kVertex,
        "vec4 world_pos;\nvec4 object_pos;\nobject_pos = vec4(vec3(a_position, 0.0), 1.0);\n"
        "world_pos = vec4(vec3(object_pos.xy*u_modelTransform.xw + object_pos.yx*u_modelTransform.zy, "
        "0)+u_modelOffset.xyz,1.0);\n"
        "v_texCoord = (u_textureMatrix * vec4(vec3(a_texCoord, 0.0), 1.0)).xy;\nv_color = a_color.bgra;\n"
        "gl_Position = vec4(vec3(u_viewTransform.xy * world_pos.xy + "
        "u_viewTransform.zw,u_screenDepth),1.0);\n");
    b.appendDeclarations(kFragment,
                         "precision mediump float;\nuniform sampler2D u_texture;\nvarying vec2 v_texCoord;\n"
                         "varying vec4 v_color;\n");
    emitClipDiscard(b, f);
    b.appendBody(kFragment,
                 "vec4 cur_color;\ncur_color = v_color;\ncur_color.a *= texture2D(u_texture, v_texCoord).a;\n"
                 "cur_color.rgb *= cur_color.a;\n");
    b.addSamplerBinding(0, "u_texture", true);
    emitBlend(b, blend, f);
    b.appendBody(kFragment, "gl_FragColor = cur_color;\n");
    return true;
  }
  if (key.family != kFamilySolid && key.family != kFamilyBitmap && key.family != kFamilyGradient)
    return false;
  const bool projective = (f & kKeyProjective) != 0;
  emitVertexStage(b, (f & kKeyScale9) != 0, (f & kKeyScale9Mapping) != 0, keyStrokeType(f), projective,
                  familyNeedsTexCoords(key.family), (f & kKeyPerVertexUvt) != 0);
  b.appendDeclarations(kFragment, "precision mediump float;\n");
  emitClipDiscard(b, f);
  b.appendBody(kFragment, "vec4 cur_color;\n");
  if (key.family == kFamilySolid) {
    b.appendDeclarations(kFragment, "uniform vec4 u_solidColor;\n");
    b.appendBody(kFragment, "cur_color = u_solidColor;\n");
  } else if (key.family == kFamilyBitmap) {
    uint32_t yuv = (f & kKeyYuvOpaque) ? 8 : (f & kKeyYuvAlpha) ? 0x10 : 0;
    if (yuv && (f & kKeyYuvFullRange)) yuv |= 0x400;
    emitBitmapFill(b, projective, (f & kKeySwapRedBlue) != 0, (f & kKeyRepeat) != 0, yuv);
    emitColorTransform(b, transform, alphaOnly, true);
  } else {
    emitGradientFill(b, keyGradientType(f), (f & kKeyRepeat) != 0);
  }
  emitBlend(b, blend, f);
  b.appendBody(kFragment, "gl_FragColor = cur_color;\n");
  return true;
}

}  // namespace coreplayer
