// Shapes for the tessellator tests: closed contours of lines and quadratic curves (in twips) recorded into a
// GPUShape with one fill, swept and flattened, and the measures the tests compare: the area the triangles
// cover, and their coverage rasterised without anti-aliasing against cairo's fill of the same contours.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/vector/gpu_shape.h"

namespace coreplayer::tess_test {

// One contour: points in path order; a point flagged `control` is the control point of the curve to the next.
struct ContourPoint {
  int32_t x, y;
  bool control = false;
};
using Contour = std::vector<ContourPoint>;

inline std::vector<GPUEdge> edgesOf(const std::vector<Contour>& contours) {
  std::vector<GPUEdge> edges;
  for (const Contour& c : contours) {
    size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
      const ContourPoint& p = c[i];
      if (p.control) continue;
      const ContourPoint& q = c[(i + 1) % n];
      if (q.control) {
        const ContourPoint& r = c[(i + 2) % n];
        edges.push_back(GPUEdge::curve(p.x, p.y, q.x, q.y, r.x, r.y));
      } else {
        edges.push_back(GPUEdge::line(p.x, p.y, q.x, q.y));
      }
    }
  }
  return edges;
}

// A shape of one fill over `edges` (each recorded with the fill on its right), swept and flattened.
inline std::unique_ptr<GPUShape> fillShape(const std::vector<GPUEdge>& edges, bool evenOdd,
                                           int32_t tolerance2 = 4) {
  auto shape = std::make_unique<GPUShape>();
  GPUFillGroup* group = shape->fillGroupFor(1, evenOdd);
  for (const GPUEdge& e : edges) shape->addEdge(e, false, nullptr, group);
  shape->finish();
  shape->flatten(tolerance2);
  return shape;
}

inline std::unique_ptr<GPUShape> fillShape(const std::vector<Contour>& contours, bool evenOdd,
                                           int32_t tolerance2 = 4) {
  auto shape = fillShape(edgesOf(contours), evenOdd, tolerance2);
  for (auto& group : shape->fillGroups()) group->triangulate();
  return shape;
}

inline double triangleArea(const std::vector<GPUFloatPoint>& p, const std::vector<uint16_t>& tris) {
  double area = 0;
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    GPUFloatPoint a = p[tris[i]], b = p[tris[i + 1]], c = p[tris[i + 2]];
    area += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) / 2;
  }
  return area;
}

// Pixel coverage at `scale` device pixels per twip, sampled at pixel centres.
struct CoverageImage {
  int width, height;
  std::vector<uint8_t> covered;
};

inline CoverageImage rasteriseTriangles(const GPUShape& shape, const GPUFillGroup& group, int w, int h,
                                        double scale) {
  CoverageImage img{w, h, std::vector<uint8_t>(size_t(w) * h, 0)};
  const auto& p = shape.positions();
  const auto& t = group.triangles();
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    double ax = p[t[i]].x * scale, ay = p[t[i]].y * scale;
    double bx = p[t[i + 1]].x * scale, by = p[t[i + 1]].y * scale;
    double cx = p[t[i + 2]].x * scale, cy = p[t[i + 2]].y * scale;
    int x0 = std::max(0, int(std::floor(std::min({ax, bx, cx})))),
        x1 = std::min(w - 1, int(std::max({ax, bx, cx})));
    int y0 = std::max(0, int(std::floor(std::min({ay, by, cy})))),
        y1 = std::min(h - 1, int(std::max({ay, by, cy})));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        double px = x + 0.5, py = y + 0.5;
        double e0 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        double e1 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
        double e2 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
          img.covered[size_t(y) * w + x] = 1;
      }
    }
  }
  return img;
}

// cairo's fill of the contours (`fill` true) or the band within one pixel of their edges (`fill` false).
inline CoverageImage cairoCoverage(const std::vector<GPUEdge>& edges, bool evenOdd, int w, int h,
                                   double scale, bool fill) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_scale(cr, scale, scale);
  // Edges given in path order: one that does not start where the last ended begins a new contour.
  cairo_new_path(cr);
  bool first = true;
  int32_t lastX = 0, lastY = 0;
  for (const GPUEdge& e : edges) {
    if (first || e.x0 != lastX || e.y0 != lastY) cairo_move_to(cr, e.x0, e.y0);
    first = false;
    lastX = e.x1, lastY = e.y1;
    if (e.straight()) {
      cairo_line_to(cr, e.x1, e.y1);
    } else {
      double c1x = e.x0 + 2.0 / 3 * (e.cx - e.x0), c1y = e.y0 + 2.0 / 3 * (e.cy - e.y0);
      double c2x = e.x1 + 2.0 / 3 * (e.cx - e.x1), c2y = e.y1 + 2.0 / 3 * (e.cy - e.y1);
      cairo_curve_to(cr, c1x, c1y, c2x, c2y, e.x1, e.y1);
    }
  }
  if (fill) {
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, 2.0 / scale);
    cairo_stroke(cr);
  }
  cairo_surface_flush(surface);
  CoverageImage img{w, h, std::vector<uint8_t>(size_t(w) * h, 0)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.covered[size_t(y) * w + x] = data[size_t(y) * stride + x] ? 1 : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return img;
}

}  // namespace coreplayer::tess_test
