#include "text/classic/advanced/glyph_placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace textclassic::advanced {

namespace {

constexpr float kThird = 1.0f / 3.0f;
constexpr float kSixth = 1.0f / 6.0f;

int32_t floorToInt(float v) {
  float f = std::floor(v);
  if (!(f > -2147483520.0f)) return f > 0 ? INT32_MAX : (std::isnan(f) ? 0 : INT32_MIN);
  if (f > 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(f);
}

// An image extent in whole pixels: trunc(extent + pad), 0 for an empty extent, at most 65535.
uint16_t extentPixels(float extent, float pad) {
  if (!(extent > 0)) return 0;
  float v = std::trunc(extent + pad);
  return v >= 65535.0f ? 65535 : static_cast<uint16_t>(v);
}

// The shift that puts a zone edge at z on a pixel centre (sampleCentres) or just below a whole pixel,
// wrapped into (-0.5, 0.5].
float zoneShift(float z, bool sampleCentres) {
  float shift = sampleCentres ? std::floor(z) + 0.5f - z : std::floor(z) - z + 0.495f;
  if (shift <= -0.5f) shift += 1;
  if (shift > 0.5f) shift -= 1;
  return shift;
}

struct Snap {
  float bx, by;
  float shiftX = 0, shiftY = 0;
  int32_t variant = 0;
};

// Origin and zone snapping, steps shared by the first placement and a re-placement.
Snap snapOrigin(float x, float y, const GlyphPlacement& p, float unfittedY, bool sampleCentres) {
  float H = p.fittedScaleX, L = p.fittedScaleY;
  Snap s;
  s.bx = x - H * p.offsetX;
  s.by = y - L * p.offsetY;
  if (sampleCentres) {
    s.bx -= 0.5f;
    s.by -= 0.5f;
  }
  if (!(p.flags & kPlacementFitted)) return s;
  s.variant = 1;
  if (p.flags & kPlacementXZone) {
    float shift = zoneShift(p.xZone * H + s.bx, sampleCentres);
    if (p.flags & kPlacementSubpixel) {
      if (shift < -kSixth) {
        shift += kThird;
        s.variant = 2;
      } else if (shift >= kSixth) {
        shift -= kThird;
        s.variant = 0;
      }
    }
    s.bx += shift;
    s.shiftX = shift;
  }
  if (p.flags & kPlacementYZone) {
    s.by += (unfittedY - L) * (p.yZone - p.offsetY);
    float shift = zoneShift(p.yZone * L + s.by, sampleCentres);
    s.by += shift;
    s.shiftY = shift;
  }
  return s;
}

float pixelsPerUnit(const NormalizedGlyph& glyph, const GlyphRenderRequest& request) {
  float size = request.size;
  if (request.dpi != 72) size = size * static_cast<float>(request.dpi) / 72.0f;
  return size / glyph.emSizeScaled;
}

PlacedGlyph placeRotated(const NormalizedGlyph& glyph, const GlyphRenderRequest& request,
                         bool sampleCentres) {
  PlacedGlyph out;
  float P = pixelsPerUnit(glyph, request);
  float E = request.scaleX * P, F = request.scaleY * P;
  GlyphRenderParams& m = out.params;
  m.renderType = request.renderType;
  m.gridFitType = kGridFitNone;
  m.outsideCutoff = request.outsideCutoff;
  m.insideCutoff = request.insideCutoff;
  m.unitPixels = P;
  GlyphPlacement& pl = out.placement;
  pl.offsetX = glyph.offsetX;
  pl.offsetY = glyph.offsetY;
  pl.fittedScaleX = E;
  pl.fittedScaleY = F;
  pl.unfittedScaleY = F;
  float s = glyph.scale;
  pl.emScales[0] = pl.emScales[2] = E * s;
  pl.emScales[1] = pl.emScales[3] = F * s;
  std::memcpy(out.adjust.emScales, pl.emScales, sizeof pl.emScales);
  if (E == 0 || F == 0) {
    m.a = m.b = m.c = m.d = m.e = m.f = 0;
    return out;
  }
  float cs = std::cos(request.rotation), sn = std::sin(request.rotation);
  m.a = E * cs;
  m.b = -F * sn;
  m.c = E * sn;
  m.d = F * cs;
  float ux = request.x - E * glyph.offsetX - request.centerX;
  float uy = request.y - F * glyph.offsetY - request.centerY;
  float ox = request.centerX + ux * cs - uy * sn;
  float oy = request.centerY + ux * sn + uy * cs;
  if (sampleCentres) {
    ox -= 0.5f;
    oy -= 0.5f;
  }
  float xs[4] = {0, m.a, m.b, m.a + m.b};
  float ys[4] = {0, m.c, m.d, m.c + m.d};
  float minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  float minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  out.box.width = extentPixels(maxX - minX, 1);
  out.box.height = extentPixels(maxY - minY, 1);
  out.box.x = floorToInt(ox + minX + 0.5f);
  out.box.y = floorToInt(oy + minY + 0.5f);
  m.e = ox - static_cast<float>(out.box.x);
  m.f = oy - static_cast<float>(out.box.y);
  return out;
}

}  // namespace

PlacedGlyph placeGlyph(const NormalizedGlyph* glyph, const GlyphRenderRequest& request, bool sampleCentres) {
  if (!glyph) {
    PlacedGlyph none;
    none.box.width = none.box.height = 0;
    return none;
  }
  if (request.rotation != 0) return placeRotated(*glyph, request, sampleCentres);
  PlacedGlyph out;
  float P = pixelsPerUnit(*glyph, request);
  float E = request.scaleX * P, F = request.scaleY * P;
  float H = E, L = F;
  GlyphPlacement& pl = out.placement;
  bool fit = request.gridFitType == kGridFitPixel || request.gridFitType == kGridFitSubpixel;
  bool subpixel = request.gridFitType == kGridFitSubpixel;
  float es = glyph->emSizeScaled;
  if (fit) {
    pl.flags |= kPlacementFitted;
    if (subpixel) pl.flags |= kPlacementSubpixel | kPlacementThirds;
    if (glyph->zoneFlags & 1) {
      pl.flags |= kPlacementXZone;
      pl.xZone = es * glyph->xZonePos + glyph->offsetX;
      float K = E * es * glyph->xZoneSize;
      if (K != 0) {
        float n = subpixel ? std::trunc(3 * K + 0.5f) / 3 : std::trunc(K + 0.5f);
        if (n != 0) H = E * n / K;
      }
    }
    if (glyph->zoneFlags & 2) {
      pl.flags |= kPlacementYZone;
      pl.yZone = es * glyph->yZonePos + glyph->offsetY;
      float K = F * es * glyph->yZoneSize;
      if (K != 0) {
        float n = std::trunc(K + 0.8f);
        if (n != 0) L = F * n / K;
      }
    }
  }
  pl.offsetX = glyph->offsetX;
  pl.offsetY = glyph->offsetY;
  pl.fittedScaleX = H;
  pl.fittedScaleY = L;
  pl.unfittedScaleY = F;
  float s = glyph->scale;
  pl.emScales[0] = E * s;
  pl.emScales[1] = F * s;
  pl.emScales[2] = H * s;
  pl.emScales[3] = L * s;

  Snap snap = snapOrigin(request.x, request.y, pl, F, sampleCentres);
  bool thirds = pl.flags & kPlacementThirds;
  GlyphImageBox& box = out.box;
  if (fit) box.variant = snap.variant;
  box.width = extentPixels(std::max(H, 0.0f) - std::min(H, 0.0f), thirds ? 1.6666666f : 1.0f);
  box.height = extentPixels(std::max(L, 0.0f) - std::min(L, 0.0f), 1.0f);
  box.x = floorToInt(snap.bx + std::min(H, 0.0f) + (thirds ? 0.16666667f : 0.5f));
  box.y = floorToInt(snap.by + std::min(L, 0.0f) + 0.5f);

  GlyphRenderParams& m = out.params;
  m.a = H;
  m.b = 0;
  m.c = 0;
  m.d = L;
  m.e = snap.bx - static_cast<float>(box.x);
  m.f = snap.by - static_cast<float>(box.y);
  if (request.gridFitType == kGridFitPen) {
    m.e += std::floor(request.x + 0.5f) - request.x;
    m.f += std::floor(request.y + 0.5f) - request.y;
  }
  m.renderType = request.renderType;
  m.gridFitType = request.gridFitType;
  m.outsideCutoff = request.outsideCutoff;
  m.insideCutoff = request.insideCutoff;
  m.unitPixels = P;

  std::memcpy(out.adjust.emScales, pl.emScales, sizeof pl.emScales);
  out.adjust.shiftX = snap.shiftX;
  out.adjust.shiftY = snap.shiftY;
  return out;
}

PlacedGlyph placeFromOutline(const EmOutline& outline, const GlyphRenderRequest& request,
                             bool sampleCentres) {
  NormalizedGlyph header = normalizedHeader(outline);
  return placeGlyph(&header, request, sampleCentres);
}

Replacement replaceGlyph(const GlyphRenderRequest& request, const GlyphPlacement& stored,
                         bool sampleCentres) {
  Replacement out;
  Snap snap = snapOrigin(request.x, request.y, stored, stored.unfittedScaleY, sampleCentres);
  bool thirds = stored.flags & kPlacementThirds;
  if (stored.flags & kPlacementFitted) out.box.variant = snap.variant;
  out.box.x = floorToInt(snap.bx + std::min(0.0f, stored.fittedScaleX) + (thirds ? 0.16666667f : 0.5f));
  out.box.y = floorToInt(snap.by + std::min(0.0f, stored.fittedScaleY) + 0.5f);
  std::memcpy(out.adjust.emScales, stored.emScales, sizeof stored.emScales);
  out.adjust.shiftX = snap.shiftX;
  out.adjust.shiftY = snap.shiftY;
  return out;
}

void storePlacement(const GlyphPlacement& placement, int32_t* metrics) {
  std::memcpy(metrics, &placement, sizeof placement);
}

GlyphPlacement loadPlacement(const int32_t* metrics) {
  GlyphPlacement p;
  std::memcpy(static_cast<void*>(&p), metrics, sizeof p);
  return p;
}

}  // namespace textclassic::advanced
