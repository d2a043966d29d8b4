// The numeric built-in clip properties set on a display node ("_x" ... "_soundbuftime" by index). Code of
// the version-4 rules recomputes scale and rotation on the matrix itself, in 16.16 fixed point; newer code
// goes through the node's cached transform values. Either way an unchanged value marks nothing, so a
// script that re-sets a property every frame does not force a redraw.
#include <cmath>

#include "player/core/legacy/clip_properties.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

constexpr int32_t kEditTextKind = 9;
constexpr uint32_t kTranslationChanged = 0x100000;

int32_t toFixed(float f) {
  const double v = static_cast<double>(f) * 65536;
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The linear part of a matrix as 16.16 words, whichever its form.
void fixedComponents(const MATRIX& m, int32_t out[4]) {
  if (m.isFloat()) {
    out[0] = toFixed(m.fa());
    out[1] = toFixed(m.fb());
    out[2] = toFixed(m.fc());
    out[3] = toFixed(m.fd());
  } else {
    out[0] = m.a;
    out[1] = m.b;
    out[2] = m.c;
    out[3] = m.d;
  }
}

void storeComponents(MATRIX* m, const int32_t v[4]) {
  if (m->isFloat()) {
    m->setFloatComponents(v[0] / 65536.0f, v[1] / 65536.0f, v[2] / 65536.0f, v[3] / 65536.0f);
  } else {
    m->a = v[0];
    m->b = v[1];
    m->c = v[2];
    m->d = v[3];
  }
}

bool sameWithin(const MATRIX& x, const MATRIX& y) {
  constexpr float kTolerance = 1.0f / 4096;
  return std::fabs(x.fa() - y.fa()) <= kTolerance && std::fabs(x.fb() - y.fb()) <= kTolerance &&
         std::fabs(x.fc() - y.fc()) <= kTolerance && std::fabs(x.fd() - y.fd()) <= kTolerance;
}

}  // namespace

void CorePlayer::setClipNumberPropertyByIndex(SObject* node, int32_t index, double value) {
  if (!node) return;
  const bool legacy = runningActionVersion() == 4;
  switch (index) {
    case kPropX:
    case kPropY: {
      int32_t t = pixelsToTwips(value);
      MATRIX m = node->matrix();
      if (node->kind() == kEditTextKind) {
        // A text field is placed by its bounds' corner, not by its origin.
        SRECT r;
        node->getCharacterBounds(true, &r);
        if (!r.isEmpty()) {
          MATRIX linear = m;
          linear.tx = linear.ty = 0;
          const SPOINT corner = linear.transformPoint(SPOINT{r.xmin, r.ymin});
          t -= index == kPropX ? corner.x : corner.y;
        }
      }
      int32_t& slot = index == kPropX ? m.tx : m.ty;
      if (slot != t) {
        slot = t;
        node->setMatrix(m);
        node->setDirty(kTranslationChanged);
      }
      break;
    }
    case kPropXScale:
    case kPropYScale:
      if (legacy) {
        MATRIX m = node->matrix();
        int32_t v[4];
        fixedComponents(m, v);
        bool changed;
        if (index == kPropXScale) {
          changed = rescaleColumn(&v[0], &v[1], value);
        } else {
          int32_t p = v[3], q = -v[2];
          changed = rescaleColumn(&p, &q, value);
          v[2] = -q;
          v[3] = p;
        }
        if (changed) {
          storeComponents(&m, v);
          node->setMatrix(m);
          node->setDirty(SObject::kChanged);
        }
      } else {
        const TransformCache& cache = node->transformCache();
        const double present = index == kPropXScale ? cache.xScalePercent : cache.yScalePercent;
        if (value != present) {
          node->setTransformProperty(index, value);
          node->setDirty(SObject::kChanged);
        }
      }
      break;
    case kPropRotation:
      if (legacy) {
        MATRIX m = node->matrix();
        const MATRIX before = m;
        int32_t v[4];
        fixedComponents(m, v);
        if (rotateMatrix(&v[0], &v[1], &v[2], &v[3], value)) {
          storeComponents(&m, v);
          if (!m.isFloat() || !sameWithin(m, before)) {
            node->setMatrix(m);
            node->setDirty(SObject::kChanged);
          }
        }
      } else if (value != node->transformCache().rotation) {
        node->setTransformProperty(index, value);
        node->setDirty(SObject::kChanged);
      }
      break;
    case kPropWidth:
    case kPropHeight:
      if (value >= 0) node->setTransformProperty(index, value);
      break;
    case kPropAlpha: {
      const int16_t m = alphaMultiplierOf(value);
      ColorTransform cx = node->colorTransform();
      if (m != cx.alphaMul) {
        cx.alphaMul = m;
        const bool multiplies =
            cx.alphaMul != 256 || cx.redMul != 256 || cx.greenMul != 256 || cx.blueMul != 256;
        const bool adds = cx.alphaAdd || cx.redAdd || cx.greenAdd || cx.blueAdd;
        cx.flags = (multiplies ? ColorTransform::kHasMultiply : 0) | (adds ? ColorTransform::kHasAdd : 0);
        node->setColorTransform(cx);
        node->setDirty(SObject::kChanged);
      }
      node->flags |= SObject::kScriptControlled;
      return;
    }
    case kPropVisible: {
      const bool visible = value != 0;
      if (visible != ((node->flags & SObject::kVisible) != 0)) {
        node->flags = (visible ? node->flags | SObject::kVisible : node->flags & ~SObject::kVisible) |
                      SObject::kSurfaceChanged;
        node->setDirty(SObject::kChanged);
      }
      return;
    }
    case kPropHighQuality: {
      const RenderQuality wanted = highQualitySetting(value);
      if (wanted.level != frameQuality || wanted.best != bestQuality) {
        frameQuality = wanted.level;
        bestQuality = wanted.best;
        if (!displayLists.empty() && displayLists.front()) displayLists.front()->resizeView(2);
      }
      autoQuality = false;
      break;
    }
    default:
      return;
  }
  node->flags |= SObject::kScriptControlled;
}

}  // namespace coreplayer
