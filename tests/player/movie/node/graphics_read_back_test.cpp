// The graphics read-back walk: a node's shape read back as styles and contours under the read-back marks,
// strokes as their centre lines, children under their transforms when the reader may see them.
#include <gtest/gtest.h>

#include <string>

#include "player/movie/draw/contour_builder.h"
#include "tests/player/movie/draw/contour_text.h"
#include "tests/player/movie/render_fixture.h"
#include "tests/player/movie/shape_records.h"

namespace coreplayer {
namespace {

using testing::RenderNodeTest;

class GraphicsReadBackTest : public RenderNodeTest {
 protected:
  static NodeChainState at(int32_t tx) {
    NodeChainState s;
    s.matrix.tx = tx;
    return s;
  }
};

// The contour starts at the edge the builder meets first (the last one built) and closes where it began.
TEST_F(GraphicsReadBackTest, ASquareReadsBackAsOneStyleAndOneClosedContourUnderTheMarks) {
  SObject* n = put(nullptr, 1, square);
  ContourOutputs out;
  n->readBackWalk(&out, at(0), false);
  EXPECT_TRUE(window.readBackMarks[0]);
  EXPECT_EQ(contourText(out), "S 1,0 M 0,1000 L 0,0 L 1000,0 L 1000,1000 L 0,1000");
  ASSERT_EQ(out.styles.count(), 1u);
  EXPECT_EQ(out.styles[0], n->builtObjects()->colors);
  EXPECT_EQ(out.styles[0]->color.red, 255);
  ASSERT_EQ(out.matrices.count(), 1u);
  n->endReadBack(false);
  EXPECT_FALSE(window.readBackMarks[0]);
  EXPECT_EQ(n->builtObjects(), nullptr);

  // A node drawn nowhere raises the main display list's mark for such nodes; an invisible one reads nothing.
  SObject* loose = node();
  loose->flags |= SObject::kVisible;
  loose->setCharacter(square);
  ContourOutputs none;
  loose->readBackWalk(&none, at(0), false);
  EXPECT_TRUE(window.readBackMarks[1]);
  loose->endReadBack(false);
  EXPECT_FALSE(window.readBackMarks[1]);
  n->flags &= ~SObject::kVisible;
  n->readBackWalk(&none, at(0), false);
  EXPECT_EQ(none.commands.count(), 5u);  // the loose node's square only
}

TEST_F(GraphicsReadBackTest, AStrokeReadsBackAsItsCentreLineWithItsWidth) {
  // No fills, one line style of 20 twips in blue, and a polyline of three edges: read back from its first
  // edge, although the builder meets its last one first.
  std::vector<uint8_t> bytes = {0, 1, 20, 0, 0x00, 0x00, 0xFF};
  ShapeRecords r(0, 1);
  r.style(-1, -1, 1, true, 0, 0).line(400, 0).line(0, 400).line(-400, 0);
  r.endInto(&bytes);
  CharacterDef* stroke = characters.define(shapes, 2, kShapeChar, 2, bytes);
  stroke->bounds = {-10, 410, -10, 410};
  SObject* n = put(nullptr, 1, stroke);
  ContourOutputs out;
  n->readBackWalk(&out, at(0), false);
  EXPECT_EQ(contourText(out), "S 1,20 M 0,0 L 400,0 L 400,400 L 0,400");
  ASSERT_EQ(out.styles.count(), 1u);
  EXPECT_EQ(out.styles[0]->color.blue, 255);
  n->endReadBack(false);
}

TEST_F(GraphicsReadBackTest, ChildrenReadBackUnderTheirTransformsWhenTheReaderMaySeeThem) {
  ScriptPlayer* other = movie(10);
  struct Case {
    bool sameMovie;
    bool scriptObjects;
    bool access;
    bool read;
  };
  const Case cases[] = {
      {true, false, false, true},   // the same movie needs no check
      {false, true, true, true},    // another movie's child, allowed by the script side
      {false, true, false, false},  // refused
      {false, false, true, false},  // no script objects to check
  };
  for (const Case& c : cases) {
    SObject* parent = put(nullptr, 1, nullptr);
    parent->setTimeline(shapes, false);
    SObject* child = put(parent, 1, square);
    child->setTimeline(c.sameMovie ? shapes : other, false);
    MATRIX m;
    m.tx = 2000;
    child->setMatrix(m);
    if (c.scriptObjects) {
      parent->setScriptObject(scriptObject());
      child->setScriptObject(scriptObject());
    }
    host.bridge.contentAccess = c.access;
    ContourOutputs out;
    parent->readBackWalk(&out, at(100), true);
    if (c.read) {
      EXPECT_EQ(contourText(out), "S 1,0 M 2100,1000 L 2100,0 L 3100,0 L 3100,1000 L 2100,1000");
      ASSERT_EQ(out.matrices.count(), 1u);
      EXPECT_EQ(out.matrices[0].tx, 2100);
    } else {
      EXPECT_EQ(out.points.count(), 0u) << c.sameMovie << c.scriptObjects << c.access;
    }
    parent->endReadBack(true);
    EXPECT_EQ(child->builtObjects(), nullptr);
    EXPECT_FALSE(window.readBackMarks[0]);
  }
}

}  // namespace
}  // namespace coreplayer
