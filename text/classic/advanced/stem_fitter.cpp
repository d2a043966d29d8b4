// The stem fitter of ideographic glyphs: the horizontal and vertical strokes (stems) of a Han or Hiragana
// outline, in the glyph image's pixel space, are moved onto the pixel grid (their edges between sample
// rows), neighbouring stems that would blur into one row are resolved, thin stems are widened towards one
// pixel, and every other point follows by interpolation between the moved ones.
#include <algorithm>
#include <cmath>

#include "text/classic/advanced/csm_settings.h"
#include "text/classic/advanced/glyph_raster.h"

namespace textclassic::advanced {

namespace {

constexpr float kFlat = 0.125f;  // pixels: a segment this flat is an edge
constexpr float kTurn = 1.0f / 1024;
constexpr float kMaxCoordinate = 1 << 24;

struct Node {
  float ux, uy;  // unfitted
  float fx, fy;  // fitted
  bool offCurve;
  bool markX, markY;
  int32_t prev, next;
  int32_t contour;
  int32_t point;  // the point it writes back into (its control point for an off-curve node)
};

struct Contour {
  float xMin, xMax, yMin, yMax, area;
  int32_t first;  // node
  int32_t count;  // nodes
  int32_t parent, group;
  int32_t closingPoint;  // the point that repeats the move, -1 without one
};

struct Edge {
  int32_t a, b;  // nodes
  bool horizontal;
  int32_t dir;
  float along0, along1;  // extent along the edge
  float across;          // the start node's across-coordinate
  float across0, across1;
  int32_t group;
  int32_t lead;  // the edge it merged into (itself when it leads)
  int32_t nextInChain;
  int32_t partner;  // the lead edge of its stem, -1 none
};

struct Stem {
  bool horizontal;
  float p, w, ext0, ext1;
  int32_t k, kAlt;
  bool canGoDown, movable;
  int32_t neighbours[4];
  int32_t neighbourCount;
  int32_t lower, upper;  // lead edges
};

bool overlaps(float a0, float a1, float b0, float b1) {
  return a1 >= b0 + 0.2f && b1 >= a0 + 0.2f;
}

class StemFitter {
 public:
  StemFitter(OutlinePoint* points, uint32_t count, float unitPixels)
      : points_(points), count_(count), unitPixels_(unitPixels) {}

  bool run() {
    if (count_ == 0 || points_[0].kind != kMoveTo) return false;
    buildRings();
    if (nodes_.size() == 0) return true;
    orientation();
    nest();
    findEdges();
    mergeEdges();
    pairEdges(true);
    pairEdges(false);
    resolveRows(horizontal_);
    resolveRows(vertical_);
    moveStems(horizontal_);
    moveStems(vertical_);
    for (int32_t c = 0; c < contours_.size(); c++) {
      interpolate(c, true);
      interpolate(c, false);
    }
    writeBack();
    return true;
  }

 private:
  void closeContour() {
    if (contours_.size() == 0) return;
    Contour& c = contours_[contours_.size() - 1];
    if (c.count == 0) return;
    // The closing point repeats the move: it is not a node.
    Node& first = nodes_[c.first];
    if (c.count > 1) {
      Node& last = nodes_[nodes_.size() - 1];
      if (!last.offCurve && last.ux == first.ux && last.uy == first.uy) {
        c.closingPoint = last.point;
        nodes_.pop();
        c.count -= 1;
      }
    }
    for (int32_t i = 0; i < c.count; i++) {
      int32_t n = c.first + i;
      nodes_[n].prev = c.first + (i + c.count - 1) % c.count;
      nodes_[n].next = c.first + (i + 1) % c.count;
      c.xMin = std::min(c.xMin, nodes_[n].ux);
      c.xMax = std::max(c.xMax, nodes_[n].ux);
      c.yMin = std::min(c.yMin, nodes_[n].uy);
      c.yMax = std::max(c.yMax, nodes_[n].uy);
    }
    c.area = (c.xMax - c.xMin) * (c.yMax - c.yMin);
  }

  void addNode(float x, float y, bool offCurve, int32_t point) {
    Node n{x, y, x, y, offCurve, false, false, -1, -1, contours_.size() - 1, point};
    nodes_.push(n);
    contours_[contours_.size() - 1].count += 1;
  }

  void buildRings() {
    for (uint32_t i = 0; i < count_; i++) {
      const OutlinePoint& p = points_[i];
      if (p.kind == kMoveTo) {
        closeContour();
        Contour c{INFINITY, -INFINITY, INFINITY, -INFINITY, 0, nodes_.size(), 0, -1, -1, -1};
        contours_.push(c);
        addNode(p.x, p.y, false, int32_t(i));
      } else if (p.kind == kLineTo) {
        addNode(p.x, p.y, false, int32_t(i));
      } else if (p.kind == kCurveTo) {
        addNode(p.cx, p.cy, true, int32_t(i));
        addNode(p.x, p.y, false, int32_t(i));
      }
    }
    closeContour();
    // A final contour of its move alone is dropped.
    if (contours_.size() > 0 && contours_[contours_.size() - 1].count == 1 &&
        contours_[contours_.size() - 1].closingPoint < 0) {
      nodes_.pop();
      contours_.pop();
    }
  }

  void orientation() {
    int32_t low = 0;
    for (int32_t i = 1; i < nodes_.size(); i++)
      if (nodes_[i].uy < nodes_[low].uy) low = i;
    const Node& l = nodes_[low];
    const Node& prev = nodes_[l.prev];
    const Node& next = nodes_[l.next];
    float cross = (prev.ux - l.ux) * (next.uy - l.uy) - (prev.uy - l.uy) * (next.ux - l.ux);
    o_ = cross > kTurn || (std::fabs(cross) <= kTurn && !(next.ux > prev.ux)) ? 1 : 0;
  }

  void nest() {
    const int32_t n = contours_.size();
    SystemArray<int32_t> order;
    for (int32_t i = 0; i < n; i++) order.push(i);
    std::stable_sort(&order[0], &order[0] + n,
                     [this](int32_t a, int32_t b) { return contours_[a].area < contours_[b].area; });
    for (int32_t s = 0; s < n; s++) {
      Contour& c = contours_[order[s]];
      c.parent = order[s];
      for (int32_t t = s + 1; t < n; t++) {
        const Contour& o = contours_[order[t]];
        if (o.area > c.area && o.xMin <= c.xMin && o.xMax >= c.xMax && o.yMin <= c.yMin && o.yMax >= c.yMax) {
          c.parent = order[t];
          break;
        }
      }
    }
    for (int32_t i = 0; i < n; i++) {
      int32_t g = i;
      for (int32_t hops = 0; contours_[g].parent != g && hops < n; hops++) g = contours_[g].parent;
      contours_[i].group = g;
    }
  }

  void findEdges() {
    for (int32_t c = 0; c < contours_.size(); c++) {
      const Contour& contour = contours_[c];
      if (contour.count < 2) continue;
      for (int32_t i = 0; i < contour.count; i++) {
        int32_t a = contour.first + i;
        int32_t b = nodes_[a].next;
        const Node& na = nodes_[a];
        const Node& nb = nodes_[b];
        if (na.offCurve || nb.offCurve) continue;
        Edge e{};
        e.a = a;
        e.b = b;
        if (std::fabs(na.uy - nb.uy) < kFlat) {
          e.horizontal = true;
          e.dir = nb.ux > na.ux ? 1 : 0;
          e.along0 = std::min(na.ux, nb.ux);
          e.along1 = std::max(na.ux, nb.ux);
          e.across = na.uy;
          e.across0 = std::min(na.uy, nb.uy);
          e.across1 = std::max(na.uy, nb.uy);
        } else if (std::fabs(na.ux - nb.ux) < kFlat) {
          e.horizontal = false;
          e.dir = nb.uy > na.uy ? 1 : 0;
          e.along0 = std::min(na.uy, nb.uy);
          e.along1 = std::max(na.uy, nb.uy);
          e.across = na.ux;
          e.across0 = std::min(na.ux, nb.ux);
          e.across1 = std::max(na.ux, nb.ux);
        } else {
          continue;
        }
        e.group = contour.group;
        e.lead = edges_.size();
        e.nextInChain = -1;
        e.partner = -1;
        edges_.push(e);
      }
    }
  }

  void mergeEdges() {
    for (int32_t i = 0; i < edges_.size(); i++) {
      if (edges_[i].lead != i) continue;
      int32_t tail = i;
      for (int32_t j = i + 1; j < edges_.size(); j++) {
        Edge& e = edges_[j];
        Edge& lead = edges_[i];
        if (e.lead != j || e.group != lead.group || e.horizontal != lead.horizontal || e.dir != lead.dir ||
            !(std::fabs(e.across - lead.across) < kFlat))
          continue;
        e.lead = i;
        lead.along0 = std::min(lead.along0, e.along0);
        lead.along1 = std::max(lead.along1, e.along1);
        lead.across0 = std::min(lead.across0, e.across0);
        lead.across1 = std::max(lead.across1, e.across1);
        edges_[tail].nextInChain = j;
        tail = j;
      }
    }
  }

  static float mid(const Edge& e) { return (e.across0 + e.across1) / 2; }

  // Pairs the lower (left) edges of one kind with their partners above (to the right) and makes the stems.
  void pairEdges(bool horizontal) {
    const float h = 0.099990845f * unitPixels_;
    SystemArray<int32_t> claimant;  // per edge: the D that holds it as partner
    for (int32_t i = 0; i < edges_.size(); i++) claimant.push(-1);
    for (int32_t d = 0; d < edges_.size(); d++) {
      const Edge& D = edges_[d];
      if (D.lead != d || D.horizontal != horizontal) continue;
      if (horizontal ? D.dir == o_ : D.dir != o_) continue;
      // Stems far outside any image (or not numbers) are left alone: their rows do not fit an int.
      if (!(std::fabs(mid(D)) < kMaxCoordinate)) continue;
      int32_t best = -1;
      float bestD = 0;
      for (int32_t e = 0; e < edges_.size(); e++) {
        const Edge& E = edges_[e];
        if (E.lead != e || E.horizontal != horizontal || E.group != D.group || E.dir == D.dir) continue;
        float dist = mid(E) - mid(D);
        if (!(std::fabs(mid(E)) < kMaxCoordinate)) continue;
        if (!(dist > 0 && dist <= h)) continue;
        float overlap = std::min(D.along1, E.along1) - std::max(D.along0, E.along0);
        float longer = std::max(D.along1 - D.along0, E.along1 - E.along0);
        if (overlap < longer / 32) continue;
        if (best < 0 || dist <= bestD) {
          best = e;
          bestD = dist;
        }
      }
      if (best < 0) continue;
      int32_t held = claimant[best];
      if (held >= 0) {
        // The higher D keeps its partner.
        if (mid(edges_[held]) >= mid(D)) continue;
        edges_[held].partner = -1;
      }
      claimant[best] = d;
      edges_[d].partner = best;
    }
    SystemArray<Stem>& stems = horizontal ? horizontal_ : vertical_;
    for (int32_t d = 0; d < edges_.size(); d++) {
      const Edge& D = edges_[d];
      if (D.lead != d || D.horizontal != horizontal || D.partner < 0) continue;
      const Edge& E = edges_[D.partner];
      Stem s{};
      s.horizontal = horizontal;
      s.p = mid(D);
      s.w = mid(E) - s.p;
      s.ext0 = std::min(D.along0, E.along0);
      s.ext1 = std::max(D.along1, E.along1);
      s.k = static_cast<int32_t>(std::trunc(s.p));
      s.kAlt = s.p - static_cast<float>(s.k) < 0.5f ? s.k - 1 : s.k;
      s.movable = true;
      s.lower = d;
      s.upper = D.partner;
      stems.push(s);
    }
    if (stems.size() > 1)
      std::stable_sort(&stems[0], &stems[0] + stems.size(),
                       [](const Stem& a, const Stem& b) { return a.p < b.p; });
  }

  static void moveDown(SystemArray<Stem>& stems, int32_t i, int32_t depth) {
    Stem& n = stems[i];
    n.k = n.kAlt;
    n.canGoDown = n.movable = false;
    if (depth > 64) return;
    for (int32_t j = 0; j < n.neighbourCount; j++)
      if (stems[n.neighbours[j]].movable) moveDown(stems, n.neighbours[j], depth + 1);
  }

  void resolveRows(SystemArray<Stem>& stems) {
    for (int32_t i = 0; i < stems.size(); i++) {
      Stem& s = stems[i];
      for (int32_t j = i - 1; j >= 0 && s.neighbourCount < 4; j--) {
        const Stem& lower = stems[j];
        if (lower.k < s.k - 3) break;
        if (!overlaps(s.ext0, s.ext1, lower.ext0, lower.ext1)) continue;
        bool shadowed = false;
        for (int32_t m = 0; m < s.neighbourCount && !shadowed; m++)
          shadowed =
              overlaps(lower.ext0, lower.ext1, stems[s.neighbours[m]].ext0, stems[s.neighbours[m]].ext1);
        if (!shadowed) s.neighbours[s.neighbourCount++] = j;
      }
    }
    for (int32_t i = 0; i < stems.size(); i++) {
      Stem& s = stems[i];
      for (int32_t j = 0; j < s.neighbourCount; j++) {
        Stem& n = stems[s.neighbours[j]];
        if (n.k != s.k - 1) continue;
        if (n.canGoDown) {
          n.k = n.kAlt;
          n.canGoDown = n.movable = false;
        } else if (n.movable) {
          moveDown(stems, s.neighbours[j], 0);
        } else if (s.kAlt == s.k) {
          s.k += 1;
        }
      }
      if (s.neighbourCount == 0) {
        s.canGoDown = s.kAlt < s.k;
        continue;
      }
      int32_t highest = s.neighbours[0];
      for (int32_t j = 0; j < s.neighbourCount; j++) {
        const Stem& n = stems[s.neighbours[j]];
        if (!n.movable || s.kAlt <= n.kAlt + 1) s.movable = false;
        if (n.k > stems[highest].k) highest = s.neighbours[j];
      }
      const Stem& N = stems[highest];
      if (s.k == N.k + 1) {
        s.k = N.k;
        s.canGoDown = s.movable = false;
      } else {
        s.canGoDown = s.kAlt < s.k && s.kAlt > N.k + 1;
      }
    }
  }

  // Moves the unmarked nodes of an edge chain across by `shift`, marking them.
  void moveChain(int32_t lead, bool horizontal, float shift) {
    for (int32_t e = lead; e >= 0; e = edges_[e].nextInChain) {
      for (int32_t n : {edges_[e].a, edges_[e].b}) {
        Node& node = nodes_[n];
        bool& mark = horizontal ? node.markY : node.markX;
        if (mark) continue;
        if (horizontal)
          node.fy = node.uy + shift;
        else
          node.fx = node.ux + shift;
        mark = true;
      }
    }
  }

  void moveStems(const SystemArray<Stem>& stems) {
    const float c = std::clamp(unitPixels_ / 16 - 0.875f, 0.0f, 1.0f);
    for (int32_t i = 0; i < stems.size(); i++) {
      const Stem& s = stems[i];
      float shift = static_cast<float>(s.k) + 0.5f - s.p;
      float wide = std::max(s.w, 0.5f);
      float w2 = wide >= 1 ? wide : c + (1 - c) * wide;
      moveChain(s.lower, s.horizontal, shift);
      moveChain(s.upper, s.horizontal, shift + (w2 - s.w));
    }
  }

  void interpolate(int32_t contour, bool yAxis) {
    const Contour& c = contours_[contour];
    auto marked = [&](const Node& n) { return yAxis ? n.markY : n.markX; };
    auto u = [&](const Node& n) { return yAxis ? n.uy : n.ux; };
    auto f = [&](Node& n) -> float& { return yAxis ? n.fy : n.fx; };
    int32_t start = -1, markedCount = 0;
    for (int32_t i = 0; i < c.count; i++) {
      if (marked(nodes_[c.first + i])) {
        if (start < 0) start = c.first + i;
        markedCount++;
      }
    }
    if (markedCount < 2) return;
    int32_t a = start;
    do {
      int32_t b = nodes_[a].next;
      while (!marked(nodes_[b])) b = nodes_[b].next;
      Node& A = nodes_[a];
      Node& B = nodes_[b];
      for (int32_t n = A.next; n != b; n = nodes_[n].next) {
        Node& v = nodes_[n];
        float value = u(v);
        if (u(A) == u(B)) {
          f(v) = value + (f(A) - u(A));
          continue;
        }
        float t = (value - u(A)) / (u(B) - u(A));
        if (t < 0)
          f(v) = value + (f(A) - u(A));
        else if (t > 1)
          f(v) = value + (f(B) - u(B));
        else
          f(v) = f(A) + (f(B) - f(A)) * t;
      }
      a = b;
    } while (a != start);
  }

  void writeBack() {
    for (int32_t c = 0; c < contours_.size(); c++) {
      const Contour& contour = contours_[c];
      for (int32_t i = 0; i < contour.count; i++) {
        const Node& n = nodes_[contour.first + i];
        OutlinePoint& p = points_[n.point];
        if (n.offCurve) {
          p.cx = n.fx;
          p.cy = n.fy;
        } else {
          p.x = n.fx;
          p.y = n.fy;
        }
      }
      if (contour.closingPoint >= 0 && contour.count > 0) {
        points_[contour.closingPoint].x = nodes_[contour.first].fx;
        points_[contour.closingPoint].y = nodes_[contour.first].fy;
      }
    }
  }

  OutlinePoint* points_;
  uint32_t count_;
  float unitPixels_;
  int32_t o_ = 0;
  SystemArray<Node> nodes_;
  SystemArray<Contour> contours_;
  SystemArray<Edge> edges_;
  SystemArray<Stem> horizontal_;
  SystemArray<Stem> vertical_;
};

}  // namespace

bool fitStems(OutlinePoint* points, uint32_t count, const GlyphRenderParams& params) {
  StemFitter fitter(points, count, params.unitPixels);
  return fitter.run();
}

}  // namespace textclassic::advanced
