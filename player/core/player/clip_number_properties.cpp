// The numeric built-in clip properties set on a display node ("_x" ... "_soundbuftime" by index). Code of
// the version-4 rules recomputes scale and rotation on the matrix itself, in 16.16 fixed point; newer code
// goes through the node's cached transform values. Either way an unchanged value marks nothing, so a
// script that re-sets a property every frame does not force a redraw.
#include <algorithm>
#include <cmath>

#include "player/core/legacy/clip_properties.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/util/fixed_trig.h"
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

PlayerDisplayList* windowOf(SObject* node) {
  return dynamic_cast<PlayerDisplayList*>(node->getWindow());
}

// True when `node` lies on the parent chain from `from` up to the window's root.
bool onChainFrom(SObject* from, SObject* node) {
  for (SObject* n = from; n; n = n->parent()) {
    if (n == node) return true;
  }
  return false;
}

// A node that is hidden can hold neither the text focus nor the keyboard focus of its window.
void dropFocusUnder(SObject* node) {
  PlayerDisplayList* window = windowOf(node);
  if (!window) return;
  if (window->textFocus && onChainFrom(window->textFocus, node)) window->setTextInputFocus(nullptr, false);
  if (window->focus && onChainFrom(window->focus, node)) {
    window->setFocus(nullptr, nullptr);
    window->redrawFocusRect();
    window->focusRectNode = nullptr;
    window->focusBounds.setEmpty();
    window->focusRect.setEmpty();
  }
}

}  // namespace

double CorePlayer::getClipNumberProperty(SObject* node, int32_t index) {
  const bool legacy = runningActionVersion() == 4;
  switch (index) {
    case kPropX:
    case kPropY: {
      const MATRIX& m = node->matrix();
      SPOINT p{m.tx, m.ty};
      if (node->kind() == kEditTextKind) {
        SRECT r;
        node->getCharacterBounds(true, &r);
        if (!r.isEmpty()) p = m.transformPoint(SPOINT{r.xmin, r.ymin});
      }
      return (index == kPropX ? p.x : p.y) / 20.0;
    }
    case kPropXScale:
    case kPropYScale: {
      if (!legacy) {
        const TransformCache& cache = node->transformCache();
        return index == kPropXScale ? cache.xScalePercent : cache.yScalePercent;
      }
      int32_t v[4];
      fixedComponents(node->matrix(), v);
      return scalePercentOfLength(index == kPropXScale ? columnLength(v[0], v[1]) : columnLength(v[2], v[3]));
    }
    case kPropAlpha:
      return alphaPercentOf(node->colorTransform().alphaMul);
    case kPropVisible:
      return (node->flags & SObject::kVisible) ? 1 : 0;
    case kPropWidth:
    case kPropHeight: {
      SRECT r;
      node->calcBounds(&r, false, false, false);
      if (r.isEmpty()) return 0;
      return (index == kPropWidth ? double(r.xmax) - r.xmin : double(r.ymax) - r.ymin) / 20.0;
    }
    case kPropRotation: {
      if (!legacy) return normalizedRotation(node->transformCache().rotation);
      int32_t v[4];
      fixedComponents(node->matrix(), v);
      return fixedAtan2Degrees(v[1], v[0], 16, 16) / 65536.0;
    }
    case kPropXMouse:
    case kPropYMouse: {
      SPOINT p = pointerPosition;
      globalToLocalPoint(node, &p, true);
      return (index == kPropXMouse ? p.x : p.y) / 20.0;
    }
    case 22:
    case 23:
    case 24:
    case 25:
      return 0;
    default:
      return 1;
  }
}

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
        if (!visible) dropFocusUnder(node);
        if (!node->isDestroyed()) node->setDirty(SObject::kChanged);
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
    case kPropFocusRect:
      if (PlayerDisplayList* window = windowOf(node)) {
        window->showFocusRect = value != 0;
        window->redrawFocusRect();
      }
      break;
    case kPropSoundBufTime:
      if (currentContextReachesRoot())
        soundBufferTime = static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
      break;
    default:
      return;
  }
  node->flags |= SObject::kScriptControlled;
  if (PlayerDisplayList* window = windowOf(node)) window->refreshFocusRectFor(node);
}

}  // namespace coreplayer
