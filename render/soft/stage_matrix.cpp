// The stage matrix: how the movie's frame rectangle (twips) is fitted into the view (render units, device
// pixels times the pixel scale) by the scale mode and the alignment, in the player's matrix form (16.16 fixed
// or float). Every product rounds the way the node code rounds, so that a stage matrix computed twice from
// the same inputs is bit-identical and an unchanged view does not repaint.
#include <algorithm>
#include <cmath>

#include "player/movie/geom/fixed_arith.h"
#include "render/soft/raster_context.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

// value x 65536 rounded to nearest as the fixed form computes it: (n << 17) / d, halved with the odd bit
// rounding up; saturated at 0x7FFFFFFF.
int32_t fixedQuotient(int64_t n, int64_t d) {
  if (d <= 0) return 0x7FFFFFFF;
  const uint64_t q = static_cast<uint64_t>((n << 17) / d);
  if (q >= (uint64_t{1} << 32)) return 0x7FFFFFFF;
  return static_cast<int32_t>(std::min<uint64_t>((q >> 1) + (q & 1), 0x7FFFFFFF));
}

// Float to integer truncated toward zero, saturated (NaN gives 0).
int32_t truncInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

int32_t clampInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The scale product of one anchor: truncated in float form, rounded 16.16 in fixed form.
int32_t scaleAnchor(bool floatForm, float fs, int32_t is, int64_t anchor) {
  if (floatForm) return truncInt(double(fs) * double(anchor));
  return clampInt((int64_t{is} * anchor + 0x8000) >> 16);
}

}  // namespace

void Window::computeStageMatrix(const SRECT& movie, const SRECT& view, int32_t shift, int32_t flags) {
  shift = std::clamp(shift, 0, 4);
  const int32_t O = 1 << shift;
  const bool floatForm = host_->usesFloatMatrices();

  SRECT v = view;
  if (v.isEmpty() || v.width() == 0 || v.height() == 0) {
    v = {movie.xmin / 20, movie.xmax / 20, movie.ymin / 20, movie.ymax / 20};
  }
  const int64_t R = int64_t{v.xmin} * O, S = int64_t{v.xmax} * O;
  const int64_t U = int64_t{v.ymin} * O, V = int64_t{v.ymax} * O;
  const int32_t mode = flags & kScaleModeMask;
  const int64_t mw = int64_t{movie.xmax} - movie.xmin, mh = int64_t{movie.ymax} - movie.ymin;
  const int64_t vw = S - R, vh = V - U;

  // A view whose aspect is within a pixel of the movie's keeps both scales: no one-pixel letterbox.
  bool aspectMatches = false;
  if (mode == kScaleShowAll && mh >= 1 && vw >= 1 && vh >= 1 && mw >= 1) {
    float predicted, actual;
    if (vw > vh) {
      predicted = std::trunc(float(vw) / float(mw) * float(mh));
      actual = float(vh);
    } else {
      predicted = std::trunc(float(vh) / float(mh) * float(mw));
      actual = float(vw);
    }
    aspectMatches = std::fabs(predicted - actual) < 2;
  }

  // Per-axis scales in both forms; only the player's form is stored.
  const int64_t nx = std::max<int64_t>(vw, 16), dx = std::max<int64_t>(mw, 16);
  const int64_t ny = std::max<int64_t>(vh, 16), dy = std::max<int64_t>(mh, 16);
  float fsx = float(nx) / float(dx), fsy = float(ny) / float(dy);
  int32_t isx = fixedQuotient(nx, dx), isy = fixedQuotient(ny, dy);

  switch (mode) {
    case kScaleNoScale: {
      const float content = contentScaleForStage();
      fsx = fsy = float(O) * noScaleFactor * content / 20.0f;
      const int64_t base = int64_t{truncInt(double(noScaleFactor) * 65536.0)} << shift;
      isx = isy = truncInt(double(rintToInt64(double(content) * double(base))) / 20.0);
      break;
    }
    case kScaleNoBorder:
      fsx = fsy = std::max(fsx, fsy);
      isx = isy = std::max(isx, isy);
      break;
    case kScaleShowAll:
      if (!aspectMatches) {
        fsx = fsy = std::min(fsx, fsy);
        isx = isy = std::min(isx, isy);
      }
      break;
    default:  // exactFit and unknown modes keep both scales
      break;
  }

  // Translation: the movie's anchor onto the view's.
  int64_t tx, ty;
  if (flags & kOriginMode) {
    tx = -R - scaleAnchor(floatForm, fsx, isx, movie.xmin);
    ty = -U - scaleAnchor(floatForm, fsy, isy, movie.ymin);
  } else {
    int64_t mx, vx, my, vy;
    if (flags & kAlignLeft) {
      mx = movie.xmin;
      vx = R;
    } else if (flags & kAlignRight) {
      mx = movie.xmax;
      vx = S;
    } else {
      mx = (int64_t{movie.xmin} + movie.xmax) >> 1;
      vx = (R + S) >> 1;
    }
    if (flags & kAlignTop) {
      my = movie.ymin;
      vy = U;
    } else if (flags & kAlignBottom) {
      my = movie.ymax;
      vy = V;
    } else {
      my = (int64_t{movie.ymin} + movie.ymax) >> 1;
      vy = (U + V) >> 1;
    }
    tx = vx - scaleAnchor(floatForm, fsx, isx, mx);
    ty = vy - scaleAnchor(floatForm, fsy, isy, my);
  }

  // The fit of the whole view into the GPU surface, keeping its aspect.
  viewScale = 1.0f;
  viewOffsetX = viewOffsetY = 0;
  int32_t gw = 0, gh = 0;
  if (host_->viewHasGpuOutput() && !host_->softwareOnly() && host_->gpuRenderer() && noScaleFactor == 1.0f &&
      host_->gpuSurfaceSize(&gw, &gh) && gw >= 1 && gh >= 1 && v.width() > 0 && v.height() > 0) {
    const float fw = float(gw) / float(v.width()), fh = float(gh) / float(v.height());
    const float f = std::min(fw, fh);
    fsx *= f;
    fsy *= f;
    isx = truncInt(double(isx) * f);
    isy = truncInt(double(isy) * f);
    viewScale = f;
    if (fw <= fh) {
      viewOffsetY = (gh - truncInt(double(f) * v.height())) / 2;
      tx = truncInt(double(f) * double(tx));
      ty = int64_t{truncInt(double(f) * double(ty))} + (int64_t{viewOffsetY} << shift);
    } else {
      viewOffsetX = (gw - truncInt(double(f) * v.width())) / 2;
      tx = int64_t{truncInt(double(f) * double(tx))} + (int64_t{viewOffsetX} << shift);
      ty = truncInt(double(f) * double(ty));
    }
  }

  // The stage starts on a device-pixel boundary.
  const int32_t ntx = clampInt(tx) & -O, nty = clampInt(ty) & -O;
  const int32_t quality = (shift != 0 && smoothingOff == 0 ? 1 : 0) | (areaAveraging ? 4 : 0);

  MATRIX next = floatForm ? MATRIX::scaleFloat(fsx, fsy) : MATRIX::scale(isx, isy);
  next.tx = ntx;
  next.ty = nty;
  MATRIX current = stageMatrix;
  if (current.isFloat() != floatForm) floatForm ? current.toFloatForm() : current.toFixedForm();
  bool changed = current.a != next.a || current.b != next.b || current.c != next.c || current.d != next.d;
  if (host_->linearLight() != raster_->linearLight) {
    raster_->linearLight = host_->linearLight();
    changed = true;
  }
  if (!changed && current.tx == ntx && current.ty == nty && raster_->antialias == O &&
      raster_->bitmapQuality == quality)
    return;

  if (raster_->antialias != O) {
    raster_->antialias = O;
    host_->pixelScaleChanged(O);
  }
  stageMatrix = next;
  raster_->bitmapQuality = quality;
  raster_->dither16 = 1;
  if (host_->hasCorePlayer()) stageChanged();
}

float Window::contentScaleForStage() const {
  // A Stage3D viewport shown through the GPU output is drawn at the view's own scale.
  if (host_->hasStage3DViewport() && host_->viewHasGpuOutput()) return 1.0f;
  return contentScale[0].product;
}

bool Window::stageMatrices(MATRIX* twips, MATRIX* toDevice) const {
  *twips = stageMatrix;
  *toDevice = stageMatrix;
  const int32_t f = pixelScale();
  if (f > 1) {
    if (stageMatrix.isFloat()) {
      toDevice->setFloatComponents(stageMatrix.fa() / f, stageMatrix.fb() / f, stageMatrix.fc() / f,
                                   stageMatrix.fd() / f);
    } else {
      toDevice->a = stageMatrix.a / f;
      toDevice->b = stageMatrix.b / f;
      toDevice->c = stageMatrix.c / f;
      toDevice->d = stageMatrix.d / f;
    }
    toDevice->tx = stageMatrix.tx / f;
    toDevice->ty = stageMatrix.ty / f;
  }
  return true;
}

}  // namespace coreplayer
