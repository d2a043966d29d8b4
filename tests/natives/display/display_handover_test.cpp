// The members of DisplayObject that hand over to later classes' objects, over a recording handover in place
// of those classes: the root's LoaderInfo (made once, a Loader's first, none off every root, a failed
// creation), the blend shader (its checks, the stored shader, the "shader" mode, the node's program
// replaced) and the transform taken from another object (its matrices, projection and colour transform).
#include <map>

#include "natives/display/display_handover.h"
#include "natives/display/loader_info_object.h"
#include "player/movie/geom3d/node3d.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::NodeProjection3D;
using coreplayer::NodeRenderer3D;

// A node resource that records its release.
class CountedProgram : public coreplayer::NodeResource {
 public:
  explicit CountedProgram(int* released) : released_(released) {}
  void release() override {
    ++*released_;
    delete this;
  }

 private:
  int* released_;
};

class RecordingHandover : public coreplayer::DisplayHandover {
 public:
  korvex::ScriptObject* loaderInfoOfLoadedMovie(coreplayer::ScriptPlayer* movie) override {
    return movie == loadedMovie ? loaderInfo : nullptr;
  }
  korvex::ScriptObject* newRootLoaderInfo(coreplayer::PlayerToplevel* toplevel,
                                          coreplayer::ScriptPlayer* movie,
                                          korvex::ScriptObject* loader) override {
    made++;
    if (fail) toplevel->throwArgumentError(2004);
    return next;
  }
  korvex::ScriptObject* shaderData(korvex::ScriptObject* shader) override {
    auto it = data.find(shader);
    return it != data.end() ? it->second : nullptr;
  }
  void makeBlendShader(korvex::ScriptObject* shader, coreplayer::NodeResource** instance,
                       coreplayer::NodeResource** program) override {
    *instance = nullptr;
    *program = nullptr;
  }
  DisplayObject* displayObjectOfTransform(korvex::ScriptObject* transform) override {
    auto it = transforms.find(transform);
    return it != transforms.end() ? it->second : nullptr;
  }
  void refreshMatrix3D(DisplayObject* object) override { refreshed.push_back(object); }

  coreplayer::ScriptPlayer* loadedMovie = nullptr;
  korvex::ScriptObject* loaderInfo = nullptr;
  korvex::ScriptObject* next = nullptr;
  bool fail = false;
  int made = 0;
  std::map<korvex::ScriptObject*, korvex::ScriptObject*> data;
  std::map<korvex::ScriptObject*, DisplayObject*> transforms;
  std::vector<DisplayObject*> refreshed;
};

class DisplayHandoverTest : public DisplayWorld {
 protected:
  void SetUp() override {
    DisplayWorld::SetUp();
    coreplayer::setDisplayHandover(&handover);
  }
  void TearDown() override {
    coreplayer::setDisplayHandover(nullptr);
    DisplayWorld::TearDown();
  }

  // A script object kept alive in the slot.
  korvex::ScriptObject* kept(size_t slot, Atom value) {
    keep[slot] = object(value);
    return object(value);
  }
  // A LoaderInfo kept alive in the slot.
  korvex::ScriptObject* newLoaderInfo(size_t slot) {
    korvex::ScriptObject* made = nullptr;
    withCode([&] { made = coreplayer::LoaderInfoObject::create(toplevel); });
    keep[slot] = made;
    return made;
  }
  // An instance of the class made without its script constructor (whose natives are not written yet).
  korvex::ScriptObject* bareInstance(size_t slot, int32_t classIndex) {
    korvex::ClassClosure* cls = platformClass(classIndex);
    korvex::ScriptObject* made = nullptr;
    withCode([&] {
      made = korvex::ScriptObject::createOf<korvex::ScriptObject>(cls->ivtable(), cls->prototypePtr());
    });
    keep[slot] = made;
    return made;
  }

  RecordingHandover handover;
};

TEST_F(DisplayHandoverTest, TheRootsLoaderInfoIsMadeOnceAndALoadersComesFirst) {
  run([&] {
    handover.next = newLoaderInfo(4);
    EXPECT_EQ(read(c, "loaderInfo"), handover.next->toAtom()) << "a descendant reads its root's";
    EXPECT_EQ(read(rootNode, "loaderInfo"), handover.next->toAtom());
    EXPECT_EQ(handover.made, 1);
    EXPECT_EQ(objectOf(rootNode)->rootLoaderInfo(), handover.next);
    // A movie that a Loader loaded answers with the Loader's.
    handover.loaderInfo = newLoaderInfo(5);
    handover.loadedMovie = movie;
    EXPECT_EQ(read(a, "loaderInfo"), handover.loaderInfo->toAtom());
    EXPECT_EQ(handover.made, 1);
  });
}

TEST_F(DisplayHandoverTest, NoLoaderInfoOffEveryRoot) {
  run([&] {
    handover.next = newLoaderInfo(4);
    SObject* loose = nullptr;
    withCode([&] {
      Atom shape = construct(platformClass(ids::kClass_Shape), {});
      keep[5] = object(shape);
      loose = core->createNodeForScriptObject(object(shape), movie->findCharacter(kSpriteC), nullptr);
      ASSERT_NE(loose, nullptr);
      static_cast<DisplayObject*>(object(shape))->setSObject(loose);
    });
    keep[6] = loose;
    EXPECT_EQ(read(loose, "loaderInfo"), korvex::kNullObjectAtom);
    EXPECT_EQ(handover.made, 0);
  });
}

TEST_F(DisplayHandoverTest, AFailedLoaderInfoReachesTheCallerAndIsTriedAgain) {
  run([&] {
    handover.fail = true;
    int32_t error = -1;
    withCode([&] { error = errorOf([&] { get(atomOf(a), "loaderInfo"); }); });
    EXPECT_EQ(error, 2004);
    EXPECT_EQ(objectOf(rootNode)->rootLoaderInfo(), nullptr);
    // Without an enclosing handler the failure leaves only the null result.
    EXPECT_EQ(DisplayObject::getLoaderInfo(objectOf(a)), nullptr);
    EXPECT_EQ(handover.made, 2);
    handover.fail = false;
    handover.next = newLoaderInfo(4);
    EXPECT_EQ(read(a, "loaderInfo"), handover.next->toAtom());
  });
}

TEST_F(DisplayHandoverTest, ABlendShaderIsStoredAndTheModeBecomesShader) {
  run([&] {
    EXPECT_EQ(writeError(c, "blendShader", korvex::kNullObjectAtom), 2007);
    korvex::ScriptObject* shader = nullptr;
    withCode([&] { shader = object(construct(platformClass(ids::kClass_Shader), {})); });
    keep[4] = shader;
    EXPECT_EQ(writeError(c, "blendShader", shader->toAtom()), 2007) << "a shader without data";
    EXPECT_EQ(objectOf(c)->blendShaderObject(), nullptr);
    handover.data[shader] = kept(5, newDispatcher());
    int released = 0;
    c->setBlendShader(new CountedProgram(&released));
    write(c, "blendShader", shader->toAtom());
    EXPECT_EQ(objectOf(c)->blendShaderObject(), shader);
    EXPECT_EQ(text(read(c, "blendMode")), "shader");
    EXPECT_EQ(c->blendMode(), 15);
    EXPECT_EQ(released, 1) << "the node's previous program is destroyed";
    EXPECT_EQ(c->blendShader(), nullptr) << "shader byte code gives no program";
    // Clearing drops the shader and the node's program.
    c->setBlendShader(new CountedProgram(&released));
    DisplayObject::clearBlendShader(objectOf(c));
    EXPECT_EQ(objectOf(c)->blendShaderObject(), nullptr);
    EXPECT_EQ(c->blendShader(), nullptr);
    EXPECT_EQ(released, 2);
  });
}

TEST_F(DisplayHandoverTest, ATransformCopiesTheOtherObjectsPlacement) {
  run([&] {
    EXPECT_EQ(writeError(c, "transform", korvex::kNullObjectAtom), 2007);
    korvex::ScriptObject* transform = bareInstance(4, ids::kClass_Transform);
    // A Transform over no display object changes nothing.
    const coreplayer::MATRIX before = c->matrix();
    write(c, "transform", transform->toAtom());
    EXPECT_EQ(c->matrix().tx, before.tx);
    EXPECT_FALSE(c->flags & SObject::kScriptControlled);

    handover.transforms[transform] = objectOf(d);
    write(d, "alpha", num(0.5));
    write(d, "rotation", num(30));
    d->setPerspectiveProjection(NodeProjection3D::create(nullptr));
    write(c, "transform", transform->toAtom());
    EXPECT_EQ(c->matrix().tx, d->matrix().tx);
    EXPECT_EQ(c->matrix().b, d->matrix().b);
    EXPECT_EQ(readNumber(c, "alpha"), 0.5);
    EXPECT_TRUE(c->flags & SObject::kScriptControlled);
    ASSERT_NE(NodeProjection3D::of(c), nullptr) << "a copy of the flat object's projection";
    EXPECT_NE(NodeProjection3D::of(c), NodeProjection3D::of(d));
    EXPECT_EQ(NodeRenderer3D::of(c), nullptr);
    EXPECT_TRUE(handover.refreshed.empty());

    // From an object in 3D form the 3D matrix comes along, and the bound Matrix3D is refreshed.
    write(d, "z", num(40));
    write(b, "transform", transform->toAtom());
    NodeRenderer3D* from = NodeRenderer3D::of(d);
    NodeRenderer3D* to = NodeRenderer3D::of(b);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(readNumber(b, "z"), 40);
    EXPECT_EQ(readNumber(b, "rotationZ"), readNumber(d, "rotationZ"));
    EXPECT_EQ(handover.refreshed, std::vector<DisplayObject*>{objectOf(b)});
  });
}

TEST_F(DisplayHandoverTest, Local3DToGlobalSeesThePointThroughTheProjection) {
  run([&] {
    EXPECT_EQ(callError(d, "local3DToGlobal", {korvex::kNullObjectAtom}), 2007);
    auto global = [&](double x, double y, double z) {
      Atom v = newGeometry(ids::kClass_Vector3D, {num(x), num(y), num(z)});
      return numbers(invoke(d, "local3DToGlobal", {v}), {"x", "y"});
    };
    // On the object's plane a point shows where its flat placement puts it (D sits at 100, 100).
    EXPECT_EQ(global(0, 0, 0), (std::vector<double>{100, 100}));
    EXPECT_EQ(global(10, 5, 0), (std::vector<double>{110, 105}));
    ASSERT_NE(NodeRenderer3D::of(d), nullptr) << "switched to 3D form";
    // Farther away the same offsets show smaller, by one factor on both axes.
    const std::vector<double> first = global(0, 0, 500), second = global(10, 5, 500);
    const double shrink = (second[0] - first[0]) / 10;
    EXPECT_GT(shrink, 0.1);
    EXPECT_LT(shrink, 0.9);
    EXPECT_NEAR((second[1] - first[1]) / 5, shrink, 0.02);
    EXPECT_NE(first, (std::vector<double>{100, 100}));
  });
}

}  // namespace
}  // namespace natives_testing
