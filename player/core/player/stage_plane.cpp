// The placement of a stage plane: the view's visible area, the stage fitted into it, zoom and pan on the
// source, the clip and the mirror. Coordinates are int32 on the way in and out; everything between is 64-bit
// (products of a coordinate and a size through 128 bits), and a result that no longer fits, or that would
// read as the empty-rectangle mark, makes the placement fail rather than wrap.
#include "player/core/player/stage_plane.h"

#include <cmath>

#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

// The largest magnitude a placed coordinate may have: the empty-rectangle mark and beyond are unplaceable.
constexpr int64_t kLimit = SRECT::kEmpty - 1;

bool fits(int64_t v) {
  return v >= -kLimit && v <= kLimit;
}

// a * b / c, truncated toward zero; false for c = 0 or a result beyond 64 bits.
bool mulDiv(int64_t a, int64_t b, int64_t c, int64_t* out) {
  if (c == 0) return false;
  const __int128 q = __int128{a} * b / c;
  if (q > INT64_MAX || q < INT64_MIN) return false;
  *out = int64_t(q);
  return true;
}

// A rectangle of 64-bit edges, converted back at the end.
struct Rect64 {
  int64_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  explicit Rect64(const SRECT& r) : xmin(r.xmin), xmax(r.xmax), ymin(r.ymin), ymax(r.ymax) {}
  int64_t width() const { return xmax - xmin; }
  int64_t height() const { return ymax - ymin; }
  bool toSRECT(SRECT* out) const {
    if (!fits(xmin) || !fits(xmax) || !fits(ymin) || !fits(ymax)) return false;
    *out = SRECT{int32_t(xmin), int32_t(xmax), int32_t(ymin), int32_t(ymax)};
    return true;
  }
};

// One side of the clip: a destination edge `excess` beyond the viewport's edge moves onto it, and its source
// edge moves `sign` by excess x source size / destination size.
bool clipSide(int64_t excess, int64_t viewEdge, int64_t sign, int64_t sourceSize, int64_t destinationSize,
              int64_t* destinationEdge, int64_t* sourceEdge) {
  if (excess <= 0) return true;
  int64_t cut;
  if (!mulDiv(excess, sourceSize, destinationSize, &cut)) return false;
  *sourceEdge += sign * cut;
  *destinationEdge = viewEdge;
  return true;
}

float clampZoom(float z) {
  if (!(z >= 1.0f)) return 1.0f;  // NaN counts as no zoom
  return z > 8.0f ? 8.0f : z;
}

float clampPan(float p) {
  if (std::isnan(p)) return 0.0f;
  return p < -1.0f ? -1.0f : (p > 1.0f ? 1.0f : p);
}

// One source edge: c + (e - c) / z + half x (1 - 1 / z) x p, truncated; false when it does not fit.
bool zoomEdge(int64_t e, double centre, double half, double z, double p, int64_t* out) {
  const double v = std::trunc(centre + (double(e) - centre) / z + half * (1.0 - 1.0 / z) * p);
  if (!(std::fabs(v) <= double(kLimit))) return false;
  *out = int64_t(v);
  return true;
}

// The movie rectangle fitted into a viewport of vw x vh, keeping its aspect and centred; relative to the
// viewport. False when the movie has no size.
bool fitMovie(int64_t mw, int64_t mh, int64_t vw, int64_t vh, Rect64* fitted) {
  if (mw <= 0 || mh <= 0) return false;
  const double sx = double(vw) / double(mw), sy = double(vh) / double(mh);
  if (sx < sy) {
    const int64_t h = std::llround(double(mh) * sx);
    const int64_t offset = (vh - h) / 2;  // C++ division halves toward zero
    fitted->xmin = 0;
    fitted->xmax = vw;
    fitted->ymin = offset;
    fitted->ymax = offset + h;
  } else {
    const int64_t w = std::llround(double(mw) * sy);
    const int64_t offset = (vw - w) / 2;
    fitted->xmin = offset;
    fitted->xmax = offset + w;
    fitted->ymin = 0;
    fitted->ymax = vh;
  }
  return true;
}

}  // namespace

void StagePlane::setZoomPan(double zoomX, double zoomY, double panX, double panY) {
  zoom_[0] = float(zoomX);
  zoom_[1] = float(zoomY);
  pan_[0] = float(panX);
  pan_[1] = float(panY);
}

bool StagePlane::computePlacement(SRECT* destinationOut, SRECT* sourceOut, bool fitToStage) {
  SRECT requested = requested_;
  SRECT picture = SRECT{0, sourceWidth_, 0, sourceHeight_};
  const uint32_t flags = preparePlacement(&requested, &picture);
  if (placementIndex_ < 0 || !view_) return false;
  if (requested.isEmpty() || picture.isEmpty()) return false;

  // The visible area, and the origin that the destination is finally moved by.
  const PlaneViewGeometry g = view_->geometryForPlanes();
  int64_t originX = g.origin.x, originY = g.origin.y;
  SRECT viewport = g.visible;
  if (!(flags & kKeepViewOrigin)) {
    if (g.scaled) {
      if (viewport.isEmpty()) return false;
      originX -= viewport.xmin;
      originY -= viewport.ymin;
      viewport = SRECT{0, viewport.width(), 0, viewport.height()};
    } else {
      viewport = g.bounds;
      originX = originY = 0;
    }
  }
  if (viewport.isEmpty()) return false;
  viewport_ = viewport;
  const Rect64 vp(viewport);

  // The stage fitted into the viewport, and the destination mapped from stage pixels into the fit.
  Rect64 dest(requested);
  SRECT movie;
  if (player_ && player_->movieRect(&movie) && g.scaled && !g.fullScreen) {
    const Rect64 stage(movie);
    const int64_t sw = stage.width(), sh = stage.height();
    Rect64 fitted(SRECT{0, 0, 0, 0});
    if (!fitMovie(sw, sh, vp.width(), vp.height(), &fitted)) return false;
    const int64_t fw = fitted.width(), fh = fitted.height();
    if (!(flags & kInViewCoordinates)) {
      int64_t x, y;
      if (!mulDiv(dest.xmin, fw, sw, &x) || !mulDiv(dest.ymin, fh, sh, &y)) return false;
      if (fitToStage) {
        int64_t r, b;
        if (!mulDiv(dest.xmax, fw, sw, &r) || !mulDiv(dest.ymax, fh, sh, &b)) return false;
        dest.xmax = fitted.xmin + r;
        dest.ymax = fitted.ymin + b;
      }
      dest.xmin = fitted.xmin + x;
      dest.ymin = fitted.ymin + y;
    }
    if (!fitToStage) {
      dest.xmax = dest.xmin + sw;
      dest.ymax = dest.ymin + sh;
    }
  }

  // The part of the picture that zoom and pan select.
  Rect64 src(picture);
  const double zx = clampZoom(zoom_[0]), zy = clampZoom(zoom_[1]);
  const double px = clampPan(pan_[0]), py = clampPan(pan_[1]);
  const double cx = (double(src.xmin) + double(src.xmax)) / 2, hx = double(src.width()) / 2;
  const double cy = (double(src.ymin) + double(src.ymax)) / 2, hy = double(src.height()) / 2;
  if (!zoomEdge(src.xmin, cx, hx, zx, px, &src.xmin) || !zoomEdge(src.xmax, cx, hx, zx, px, &src.xmax) ||
      !zoomEdge(src.ymin, cy, hy, zy, py, &src.ymin) || !zoomEdge(src.ymax, cy, hy, zy, py, &src.ymax))
    return false;
  if (src.width() <= 0 || src.height() <= 0) return false;

  if (dest.xmax <= vp.xmin || dest.ymax <= 0 || dest.xmin > vp.xmax || dest.ymin > vp.ymax) return false;

  if (flags & kClipToViewport) {
    // Each source edge moves by the share of the destination cut away on its side.
    const int64_t dw = dest.width(), dh = dest.height();
    const int64_t sw = src.width(), sh = src.height();
    if (!clipSide(vp.xmin - dest.xmin, vp.xmin, 1, sw, dw, &dest.xmin, &src.xmin) ||
        !clipSide(dest.xmax - vp.xmax, vp.xmax, -1, sw, dw, &dest.xmax, &src.xmax) ||
        !clipSide(vp.ymin - dest.ymin, vp.ymin, 1, sh, dh, &dest.ymin, &src.ymin) ||
        !clipSide(dest.ymax - vp.ymax, vp.ymax, -1, sh, dh, &dest.ymax, &src.ymax))
      return false;
  }

  if (flags & kFlipVertically) {
    const int64_t top = vp.ymax - dest.ymax, bottom = vp.ymax - dest.ymin;
    dest.ymin = top;
    dest.ymax = bottom;
  }

  if (dest.width() != 0 && dest.height() != 0) {
    dest.xmin += originX;
    dest.xmax += originX;
    dest.ymin += originY;
    dest.ymax += originY;
  }
  SRECT d, s;
  if (!dest.toSRECT(&d) || !src.toSRECT(&s)) return false;
  *destinationOut = d;
  *sourceOut = s;
  return true;
}

void StagePlane::updatePlacement(bool force, bool fitToStage) {
  SRECT destination, source;
  const bool result = computePlacement(&destination, &source, fitToStage);
  if (!force && result == result_ && destination == destination_ && source == source_ &&
      generation_ == reportedGeneration_)
    return;
  destination_ = destination;
  source_ = source;
  result_ = result;
  reportedGeneration_ = generation_;
  placementChanged();
}

}  // namespace coreplayer
