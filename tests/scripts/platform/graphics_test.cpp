// Graphics' compiled members on the recording fakes of its natives: the circle and ellipse shortcuts,
// drawing from a vector of drawing-data objects (which native each object reaches, with which fields)
// and reading the drawing back.
#include "tests/scripts/platform/draw_world.h"

namespace scripts_platform::testing {
namespace {

using Texts = std::vector<std::string>;

class GraphicsTest : public DrawWorld {
 protected:
  // graphics.drawGraphicsData(Vector.<IGraphicsData>(elements)); the calls it made.
  Texts draw(std::initializer_list<Atom> elements) {
    fakes::resetDrawFakes();
    call(newGraphics(), "drawGraphicsData", {graphicsData(elements)});
    return fakes::graphicsCallTexts();
  }
  Atom solid(uint32_t color, double alpha) { return make("GraphicsSolidFill", {num(color), num(alpha)}); }
  Atom gradient() {
    return make("GraphicsGradientFill", {str("radial"), newArray(), newArray(), newArray()});
  }
  Atom stroke(double thickness, Atom fill) {
    return make("GraphicsStroke", {num(thickness), korvex::kTrueAtom, str("horizontal"), str("square"),
                                   str("miter"), num(2), fill});
  }
  Atom movieObject(const char* name) { return construct(movieClass((std::string("probe.") + name).c_str())); }
  Atom newArray() { return korvex::ArrayClass::of(toplevel)->newArray()->toAtom(); }
};

TEST_F(GraphicsTest, NothingToDrawDoesNothing) {
  run([&] {
    Atom g = newGraphics();
    call(g, "drawGraphicsData", {korvex::kNullObjectAtom});
    call(g, "drawGraphicsData", {graphicsData({})});
    call(g, "drawGraphicsData", {graphicsData({korvex::kNullObjectAtom, korvex::kNullObjectAtom})});
    EXPECT_TRUE(fakes::graphicsCalls().empty());
    // Objects of other classes: a plain data object is skipped, other fills and paths draw nothing.
    EXPECT_EQ(draw({movieObject("PlainData"), movieObject("OtherFill"), movieObject("OtherPath")}), Texts{});
  });
}

TEST_F(GraphicsTest, EachDrawingDataObjectReachesItsNativeInVectorOrder) {
  run([&] {
    Atom commands = ints({1, 2});
    Atom data = numbers({0, 0, 5, 5});
    Atom path = make("GraphicsPath", {commands, data, str("nonZero")});
    EXPECT_EQ(draw({solid(255, 0.5), path, korvex::kNullObjectAtom, make("GraphicsEndFill")}),
              (Texts{"beginFill(255,0.5)", "drawPath(object,object,nonZero)", "endFill()"}));
    // The path's own vectors, not copies.
    const fakes::GraphicsCall& drawn = fakes::graphicsCalls()[1];
    EXPECT_EQ(drawn.objects, (std::vector<const void*>{object(commands), object(data)}));

    EXPECT_EQ(draw({gradient(), make("GraphicsBitmapFill"), make("GraphicsShaderFill"),
                    make("GraphicsTrianglePath", {numbers({1, 2})})}),
              (Texts{"beginGradientFill(radial,object,object,object,null,pad,rgb,0)",
                     "beginBitmapFill(null,null,true,false)", "beginShaderFill(null,null)",
                     "drawTriangles(object,null,null,none)"}));
  });
}

TEST_F(GraphicsTest, AStrokeSetsTheLineStyleFromItsFill) {
  run([&] {
    const char* style = "lineStyle(4,0,1,true,horizontal,square,miter,2)";
    EXPECT_EQ(draw({stroke(4, solid(7, 0.25))}),
              (Texts{"lineStyle(4,7,0.25,true,horizontal,square,miter,2)"}));
    EXPECT_EQ(draw({stroke(4, gradient())}),
              (Texts{style, "lineGradientStyle(radial,object,object,object,null,pad,rgb,0)"}));
    EXPECT_EQ(draw({stroke(4, make("GraphicsBitmapFill"))}),
              (Texts{style, "lineBitmapStyle(null,null,true,false)"}));
    EXPECT_EQ(draw({stroke(4, make("GraphicsShaderFill"))}), (Texts{style, "lineShaderStyle(null,null)"}));
    // An end fill leaves the line style alone; no fill ends it with every parameter at its default.
    EXPECT_EQ(draw({stroke(4, make("GraphicsEndFill"))}), Texts{});
    EXPECT_EQ(draw({stroke(4, korvex::kNullObjectAtom)}),
              (Texts{"lineStyle(NaN,0,1,false,normal,null,null,3)"}));
    // So does a stroke object of another class, whatever it holds.
    EXPECT_EQ(draw({movieObject("OtherStroke")}), (Texts{"lineStyle(NaN,0,1,false,normal,null,null,3)"}));
  });
}

TEST_F(GraphicsTest, CirclesAndEllipsesAreRoundRectangles) {
  run([&] {
    Atom g = newGraphics();
    call(g, "drawCircle", {num(0), num(0), num(5)});
    call(g, "drawRoundRect", {num(-5), num(-5), num(10), num(10), num(10), num(10)});
    call(g, "drawEllipse", {num(1), num(2), num(30), num(40)});
    EXPECT_EQ(fakes::graphicsCallTexts(),
              (Texts{"drawRoundRect(-5,-5,10,10,10,10)", "drawRoundRect(-5,-5,10,10,10,10)",
                     "drawRoundRect(1,2,30,40,30,40)"}));
    // The native's own check is the only one.
    EXPECT_EQ(errorOfClass(korvex::kArgumentErrorClassIndex,
                           [&] {
                             call(g, "drawCircle", {num(0), num(0), num(std::nan(""))});
                           }),
              2004);
  });
}

TEST_F(GraphicsTest, ReadGraphicsDataHandsANewVectorAndTheFlagToTheNative) {
  run([&] {
    Atom g = newGraphics();
    Atom first = call(g, "readGraphicsData");
    keep[3] = object(first);
    Atom second = call(g, "readGraphicsData", {korvex::kFalseAtom});
    EXPECT_NE(first, second);
    EXPECT_EQ(fakes::graphicsCallTexts(),
              (Texts{"nativeGetGraphicsData(object,true)", "nativeGetGraphicsData(object,false)"}));
    EXPECT_EQ(fakes::graphicsCalls()[0].objects[0], object(first));
    EXPECT_EQ(vector(first)->length(), 0u);
    EXPECT_EQ(vector(first)->vectorClass()->elementType(), display("IGraphicsData")->ivtable()->traits());
  });
}

TEST_F(GraphicsTest, ScriptsCannotConstructAGraphics) {
  run([&] { EXPECT_EQ(errorOfClass(korvex::kArgumentErrorClassIndex, [&] { make("Graphics"); }), 2012); });
}

}  // namespace
}  // namespace scripts_platform::testing
