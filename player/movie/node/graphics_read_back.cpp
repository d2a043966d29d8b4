// The graphics read-back walk: a node's vector content, and its children's, handed to the contour builder
// that turns it into styles and paths for the script side. The walk rebuilds the node's render objects with
// the display list's read-back marks raised, so that curves stay as given and strokes stay centre lines,
// and feeds their edges to one builder per node; the script objects are made from the outputs elsewhere.
#include <algorithm>
#include <vector>

#include "player/movie/draw/contour_builder.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_context.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

// The marks go on the node's display list, or for a node drawn nowhere on the main display list's mark for
// such nodes.
void markReadBack(const SObject* node, bool on) {
  if (NodeWindow* w = node->getWindow()) {
    w->setGraphicsReadBack(true, on);
  } else if (NodeHost* h = NodeHost::of(node)) {
    if (NodeWindow* main = h->mainWindow()) main->setGraphicsReadBack(false, on);
  }
}

// The builder's edges: each filled edge once with the fills on its two sides, and each stroked edge again
// as its centre line with the stroke's colour on its left. Edges that were stored top-down are turned back
// to the direction they were drawn in, which the non-zero rule keeps.
void collectContourEdges(const NodeRenderObjects& o, std::vector<ContourEdge>* out) {
  const uint8_t fillRule = o.nonZeroWinding ? 2 : 1;
  for (const NodeEdge& e : o.edges) {
    if (e.kind == NodeEdge::kClipEdge) continue;
    ContourEdge c;
    c.start = e.dir < 0 ? e.end : e.start;
    c.end = e.dir < 0 ? e.start : e.end;
    c.control = e.control;
    c.isLine = e.straight;
    if (e.fill0 || e.fill1) {
      c.left = e.fill0;
      c.right = e.kind == NodeEdge::kTwoFills ? e.fill1 : nullptr;
      c.fillRule = fillRule;
      out->push_back(c);
    }
    if (e.line) {
      c.left = e.line;
      c.right = nullptr;
      // A hairline is still a stroke: a width of 0 would read back as a fill.
      c.lineWidth = std::max<int32_t>(e.lineWidth, 1);
      c.fillRule = 1;
      out->push_back(c);
    }
  }
}

// A child of the same movie is always readable; one of another movie only when the script side allows
// the reader's security context to see the child's (a node without a script object or movie is not).
bool mayRead(const SObject* reader, const SObject* child) {
  ScriptThread* a = reader->timeline();
  ScriptThread* b = child->timeline();
  if (a && b && a->rootMovie && a->rootMovie == b->rootMovie) return true;
  QZgc::RCObject* from = reader->getScriptObject();
  QZgc::RCObject* to = child->getScriptObject();
  NodeHost* h = NodeHost::of(reader);
  return from && to && h && h->displayObjects()->mayAccessContent(from, to);
}

}  // namespace

void SObject::readBackWalk(ContourOutputs* outputs, const NodeChainState& transform, bool recurse) {
  if (!(flags & kVisible)) return;
  markReadBack(this, true);
  releaseRenderObjects();
  RenderState state;
  state.matrix = transform.matrix;
  state.colorTransform = transform.colorTransform;
  buildRenderObjects(state, nullptr, 0, 0);
  if (NodeRenderObjects* o = builtObjects(); o && !o->edges.empty()) {
    std::vector<ContourEdge> edges;
    collectContourEdges(*o, &edges);
    ContourBuilder builder;
    builder.init(transform.matrix, outputs, nullptr);
    builder.load(edges.data(), uint32_t(edges.size()), o->colors);
    builder.emit();
  }
  if (!recurse) return;
  for (SObject* c = firstChild_; c; c = c->nextSibling_) {
    if (!mayRead(this, c)) continue;
    RenderState child;
    child.matrix = transform.matrix;
    child.colorTransform = transform.colorTransform;
    child.concatNode(c);
    c->readBackWalk(outputs, {child.matrix, child.colorTransform}, true);
  }
}

void SObject::endReadBack(bool recurse) {
  releaseRenderObjects();
  markReadBack(this, false);
  if (!recurse) return;
  for (SObject* c = firstChild_; c; c = c->nextSibling_) c->endReadBack(true);
}

}  // namespace coreplayer
