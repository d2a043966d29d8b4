// Matrix3D, Utils3D and PerspectiveProjection as a movie's code sees them, and the 3D members of Transform on
// timeline sprites of the real player: products and inverses checked against Eigen in single precision, the
// argument checks and their errors, decomposition and recomposition, the binding of a Matrix3D to a node
// (a change reaches the node, a second node is refused), relative 3D matrices and projections.
#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <vector>

#include "natives/display/matrix3d_object.h"
#include "player/movie/geom3d/node3d.h"
#include "player/movie/geom3d/projection3d.h"
#include "player/movie/timeline/script_player.h"
#include "tests/natives/display/display_world.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::Matrix3DObject;

class Matrix3DNativesTest : public DisplayWorld {
 protected:
  // A Vector.<Number> of the values, kept in the keep slot given.
  Atom numberVector(std::initializer_list<double> values, size_t slot) {
    korvex::TypedVectorClass* cls =
        korvex::VectorClass::getTypedVectorClass(toplevel, toplevel->builtinClass(korvex::kNumberClassIndex));
    auto* v = static_cast<korvex::DoubleVectorObject*>(cls->newVector(uint32_t(values.size()), false));
    uint32_t i = 0;
    for (double d : values) v->setNativeElement(i++, d);
    keep[slot] = v;
    return v->toAtom();
  }
  Atom matrix3D(std::initializer_list<double> values, size_t slot) {
    Atom m = values.size() ? construct(platformClass(ids::kClass_Matrix3D), {numberVector(values, slot)})
                           : construct(platformClass(ids::kClass_Matrix3D));
    keep[slot] = object(m);
    return m;
  }
  Atom vector3D(double x, double y, double z, double w = 0) {
    return construct(platformClass(ids::kClass_Vector3D), {num(x), num(y), num(z), num(w)});
  }
  static const coreplayer::MATRIX3D& valuesOf(Atom m) {
    return static_cast<Matrix3DObject*>(object(m))->matrix;
  }
  std::vector<double> raw(Atom m) {
    Atom v = get(m, "rawData");
    std::vector<double> out;
    for (uint32_t i = 0; i < 16; i++) out.push_back(number(get(v, std::to_string(i).c_str())));
    return out;
  }
  std::vector<double> xyzw(Atom v) { return numbers(v, {"x", "y", "z", "w"}); }
  Atom transformOf(SObject* node) { return get(atomOf(node), "transform"); }

  static Eigen::Matrix4f eigenOf(const coreplayer::MATRIX3D& m) {
    return Eigen::Map<const Eigen::Matrix4f>(m.m);
  }
  static void expectNear(const coreplayer::MATRIX3D& m, const Eigen::Matrix4f& e, float tolerance,
                         const char* what) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], e.data()[i], tolerance) << what << " at " << i;
  }
};

TEST_F(Matrix3DNativesTest, ProductsRotationsAndInverseMatchEigenInSinglePrecision) {
  run([&] {
    withCode([&] {
      const std::initializer_list<double> va = {2, 0.5, 0, 0, -1, 3, 0.25, 0, 0.5, 0, 1.5, 0, 10, -20, 30, 1};
      const std::initializer_list<double> vb = {1, 2, 0, 0, 0, 1, 0, 0, 3, 0, 1, 0, 4, 5, 6, 1};
      Atom ma = matrix3D(va, 4), mb = matrix3D(vb, 5);
      const Eigen::Matrix4f ea = eigenOf(valuesOf(ma)), eb = eigenOf(valuesOf(mb));

      Atom appended = call(ma, "clone");
      keep[6] = object(appended);
      call(appended, "append", {mb});
      expectNear(valuesOf(appended), eb * ea, 1e-4f, "append");

      Atom prepended = call(ma, "clone");
      keep[7] = object(prepended);
      call(prepended, "prepend", {mb});
      expectNear(valuesOf(prepended), ea * eb, 1e-4f, "prepend");

      Atom inverted = call(ma, "clone");
      keep[8] = object(inverted);
      EXPECT_TRUE(korvex::AvmCore::toBoolean(call(inverted, "invert")));
      expectNear(valuesOf(inverted), ea.inverse(), 1e-4f, "invert");

      // A rotation of 30 degrees about a unit axis, appended and prepended, with and without a pivot.
      Atom axis = vector3D(0, 0.6, 0.8);
      const Eigen::Matrix4f r =
          Eigen::Affine3f(Eigen::AngleAxisf(float(30 * M_PI / 180), Eigen::Vector3f(0, 0.6f, 0.8f))).matrix();
      Atom rotated = call(ma, "clone");
      keep[9] = object(rotated);
      call(rotated, "appendRotation", {num(30), axis});
      expectNear(valuesOf(rotated), r * ea, 1e-4f, "appendRotation");
      Atom pivoted = call(ma, "clone");
      keep[10] = object(pivoted);
      call(pivoted, "prependRotation", {num(30), axis, vector3D(1, 2, 3)});
      const Eigen::Matrix4f aboutPivot =
          (Eigen::Translation3f(1, 2, 3) *
           Eigen::AngleAxisf(float(30 * M_PI / 180), Eigen::Vector3f(0, 0.6f, 0.8f)) *
           Eigen::Translation3f(-1, -2, -3))
              .matrix();
      expectNear(valuesOf(pivoted), ea * aboutPivot, 1e-3f, "prependRotation about a pivot");

      // A singular matrix does not invert and is left as it was.
      Atom singular = matrix3D({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 11);
      EXPECT_FALSE(korvex::AvmCore::toBoolean(call(singular, "invert")));
      EXPECT_EQ(raw(singular)[4], 2);
    });
  });
}

TEST_F(Matrix3DNativesTest, RawDataRowsAndColumnsAreCheckedAndCopiedInSinglePrecision) {
  run([&] {
    withCode([&] {
      // Fifteen values give the identity.
      Atom fifteen = matrix3D({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 4);
      EXPECT_EQ(raw(fifteen), std::vector<double>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

      Atom m = matrix3D({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 5);
      Atom v = vector3D(0, 0, 0);
      EXPECT_EQ(errorOf([&] { call(m, "copyRowTo", {integer(4), v}); }), 2004);
      EXPECT_EQ(errorOf([&] { call(m, "copyColumnFrom", {integer(4), v}); }), 2004);
      EXPECT_EQ(errorOf([&] { call(m, "copyRowTo", {integer(0), korvex::kNullObjectAtom}); }), 2007);
      call(m, "copyColumnTo", {integer(3), v});
      EXPECT_EQ(xyzw(v), std::vector<double>({13, 14, 15, 16}));
      call(m, "copyRowTo", {integer(1), v});
      EXPECT_EQ(xyzw(v), std::vector<double>({2, 6, 10, 14}));

      // Transposed in, transposed out: the first 16 values back, narrowed to single precision.
      Atom source = numberVector({0.1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99}, 6);
      call(m, "copyRawDataFrom", {source, integer(0), korvex::kTrueAtom});
      EXPECT_EQ(raw(m)[1], 4);
      Atom back = numberVector({}, 7);
      call(m, "copyRawDataTo", {back, integer(0), korvex::kTrueAtom});
      EXPECT_EQ(number(get(back, "0")), double(0.1f));
      EXPECT_EQ(number(get(back, "15")), 15);
      EXPECT_EQ(number(get(back, "length")), 16);

      // Copying out at index 10 lengthens an empty vector to 26; too few values in raises 2004.
      Atom longer = numberVector({}, 8);
      call(m, "copyRawDataTo", {longer, integer(10), korvex::kFalseAtom});
      EXPECT_EQ(number(get(longer, "length")), 26);
      EXPECT_EQ(errorOf([&] { call(m, "copyRawDataFrom", {source, integer(2), korvex::kFalseAtom}); }), 2004);
      EXPECT_EQ(errorOf([&] {
                  call(m, "copyRawDataFrom", {source, integer(17), korvex::kFalseAtom});
                }),
                2004);

      // A zero scale is refused and changes nothing; appendTranslation adds to the translation only.
      const std::vector<double> before = raw(m);
      EXPECT_EQ(errorOf([&] { call(m, "appendScale", {num(1), num(0), num(1)}); }), 2183);
      EXPECT_EQ(raw(m), before);
      call(m, "appendTranslation", {num(1), num(2), num(3)});
      std::vector<double> after = before;
      after[12] += 1;
      after[13] += 2;
      after[14] += 3;
      EXPECT_EQ(raw(m), after);
    });
  });
}

TEST_F(Matrix3DNativesTest, DecomposeAndRecomposeReadAndCheckTheirStyles) {
  run([&] {
    withCode([&] {
      Atom identity = matrix3D({}, 4);
      Atom parts = call(identity, "decompose", {str("quaternion")});
      keep[5] = object(parts);
      EXPECT_EQ(xyzw(get(parts, "1")), std::vector<double>({0, 0, 0, 1}));

      Atom scaled = matrix3D({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}, 6);
      parts = call(scaled, "decompose", {str("quaternion")});
      keep[5] = object(parts);
      EXPECT_EQ(xyzw(get(parts, "0")), std::vector<double>({5, 6, 7, 0}));
      EXPECT_EQ(xyzw(get(parts, "2")), std::vector<double>({2, 3, 4, 0}));
      Atom nearUnit = matrix3D({1.0005, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.9995, 0, 0, 0, 0, 1}, 7);
      parts = call(nearUnit, "decompose", {str("eulerAngles")});
      keep[5] = object(parts);
      EXPECT_EQ(xyzw(get(parts, "2")), std::vector<double>({1, 1, 1, 0}));
      EXPECT_EQ(errorOf([&] { call(scaled, "decompose", {str("euler")}); }), 2187);

      // Recomposition: a quaternion must be of unit length within 0.00001.
      auto components = [&](double x, double y, double z, double w) {
        Atom out = call(scaled, "decompose", {str("quaternion")});
        keep[8] = object(out);
        set(out, "1", vector3D(x, y, z, w));
        return out;
      };
      const double s = std::sqrt(1.0001);
      EXPECT_EQ(errorOf([&] {
                  call(identity, "recompose", {components(0, 0, 0, s), str("quaternion")});
                }),
                2004);
      EXPECT_TRUE(korvex::AvmCore::toBoolean(
          call(identity, "recompose", {components(0, 0, 0, std::sqrt(1.000005)), str("quaternion")})));
      EXPECT_EQ(raw(identity)[5], 3);
      EXPECT_EQ(raw(identity)[13], 6);
      // A rotation of 90 degrees about z by its quaternion maps x onto y.
      const double h = std::sqrt(0.5);
      call(identity, "recompose", {components(0, 0, h, h), str("quaternion")});
      Atom turned = call(identity, "deltaTransformVector", {vector3D(1, 0, 0)});
      EXPECT_NEAR(number(get(turned, "x")), 0, 1e-5);
      EXPECT_NEAR(number(get(turned, "y")), 2, 1e-5);

      // Two components: false, nothing changes.
      const std::vector<double> before = raw(identity);
      Atom two = components(0, 0, 0, 1);
      set(two, "length", integer(2));
      EXPECT_FALSE(korvex::AvmCore::toBoolean(call(identity, "recompose", {two})));
      EXPECT_EQ(raw(identity), before);
    });
  });
}

TEST_F(Matrix3DNativesTest, InterpolationClampsAndKeepsNoScale) {
  run([&] {
    withCode([&] {
      // From a scale of 2 to a turn of 90 degrees about z: at (clamped) percent 1, the turn alone.
      Atom from = matrix3D({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, 4);
      Atom to = matrix3D({}, 5);
      call(to, "appendRotation", {num(90), vector3D(0, 0, 1)});
      call(to, "appendTranslation", {num(10), num(20), num(30)});
      call(from, "interpolateTo", {to, num(2)});
      const std::vector<double> m = raw(from);
      EXPECT_NEAR(m[0], 0, 1e-6);
      EXPECT_NEAR(m[1], 1, 1e-6);
      EXPECT_NEAR(m[4], -1, 1e-6);
      EXPECT_EQ(m[12], 10);
      EXPECT_EQ(m[14], 30);
      EXPECT_NEAR(m[10], 1, 1e-6) << "no scale is kept";
      // Utils3D.pointTowards at percent 0 is the plain copy of the matrix.
      Atom utils = platformClass(ids::kClass_Utils3D)->toAtom();
      Atom copy = call(utils, "pointTowards", {num(0), to, vector3D(0, 0, 100)});
      keep[6] = object(copy);
      const std::vector<double> expected = raw(to), got = raw(copy);
      for (size_t i = 0; i < 16; i++) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
    });
  });
}

TEST_F(Matrix3DNativesTest, Utils3DProjectsThroughThePerspectiveDivide) {
  run([&] {
    withCode([&] {
      // w' = z: (x, y, z) goes to (x / z, y / z).
      Atom m = matrix3D({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, 4);
      Atom utils = platformClass(ids::kClass_Utils3D)->toAtom();
      Atom p = call(utils, "projectVector", {m, vector3D(10, 20, 4)});
      EXPECT_EQ(xyzw(p), std::vector<double>({2.5, 5, 1, 4}));

      Atom verts = numberVector({10, 20, 4, 6, 3, 2}, 5), projected = numberVector({}, 6),
           uvts = numberVector({}, 7);
      call(utils, "projectVectors", {m, verts, projected, uvts});
      EXPECT_EQ(number(get(projected, "2")), 3);
      EXPECT_EQ(number(get(projected, "3")), 1.5);
      EXPECT_EQ(number(get(uvts, "2")), 0.25);
      // Seven vertex values: the outputs grow but nothing is projected.
      Atom seven = numberVector({10, 20, 4, 6, 3, 2, 1}, 5), p2 = numberVector({}, 6),
           u2 = numberVector({}, 7);
      call(utils, "projectVectors", {m, seven, p2, u2});
      EXPECT_EQ(number(get(p2, "length")), 4);
      EXPECT_EQ(number(get(u2, "length")), 6);
      EXPECT_EQ(number(get(p2, "0")), 0);
      EXPECT_EQ(errorOf([&] { call(utils, "projectVectors", {m, korvex::kNullObjectAtom, p2, u2}); }), 2007);
    });
  });
}

TEST_F(Matrix3DNativesTest, TransformVectorsMapsEveryPointIntoAnotherVectorOrInPlace) {
  run([&] {
    withCode([&] {
      // x' = 2x + y + 1, y' = x + y + 2, z' = z + 3: each result needs the point's other coordinates.
      Atom m = matrix3D({2, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, 4);
      auto elements = [&](Atom v) {
        std::vector<double> out;
        const uint32_t n = uint32_t(number(get(v, "length")));
        for (uint32_t i = 0; i < n; i++) out.push_back(number(get(v, std::to_string(i).c_str())));
        return out;
      };
      // Seven values: two points and a leftover the transform neither reads nor writes.
      Atom in = numberVector({1, 2, 3, 4, 5, 6, 7}, 5), out = numberVector({}, 6);
      call(m, "transformVectors", {in, out});
      EXPECT_EQ(elements(out), std::vector<double>({5, 5, 6, 14, 11, 9}));
      EXPECT_EQ(elements(in), std::vector<double>({1, 2, 3, 4, 5, 6, 7}));
      call(m, "transformVectors", {in, in});
      EXPECT_EQ(elements(in), std::vector<double>({5, 5, 6, 14, 11, 9, 7}));
    });
  });
}

TEST_F(Matrix3DNativesTest, PerspectiveProjectionValidatesItsAngleAndFocalLength) {
  run([&] {
    withCode([&] {
      Atom p = construct(platformClass(ids::kClass_PerspectiveProjection));
      keep[4] = object(p);
      EXPECT_NEAR(number(get(p, "fieldOfView")), 55, 1e-9);
      EXPECT_EQ(numbers(get(p, "projectionCenter"), {"x", "y"}), std::vector<double>({250, 250}));
      // Half the 500-pixel viewport over tan(27.5 degrees).
      EXPECT_NEAR(number(get(p, "focalLength")), 250 / std::tan(27.5 * M_PI / 180), 1e-3);
      for (double bad : {0.0, 180.0, -1.0, std::nan("")})
        EXPECT_EQ(errorOf([&] { set(p, "fieldOfView", num(bad)); }), 2182) << bad;
      for (double bad : {0.0, -5.0, double(INFINITY)})
        EXPECT_EQ(errorOf([&] { set(p, "focalLength", num(bad)); }), 2186);
      set(p, "focalLength", num(250));
      EXPECT_NEAR(number(get(p, "fieldOfView")), 90, 1e-4);
      EXPECT_NEAR(number(get(p, "focalLength")), 250, 1e-2);
      Atom m = call(p, "toMatrix3D");
      keep[5] = object(m);
      EXPECT_EQ(raw(m)[11], 1) << "w' takes the depth";
    });
  });
}

TEST_F(Matrix3DNativesTest, TransformBindsOneMatrix3DToOneNode) {
  run([&] {
    withCode([&] {
      // A 2D object has no 3D matrix and no relative 3D matrix.
      Atom tb = transformOf(b);
      keep[4] = object(tb);
      EXPECT_EQ(get(tb, "matrix3D"), korvex::kNullObjectAtom);
      EXPECT_EQ(call(tb, "getRelativeMatrix3D", {atomOf(rootNode)}), korvex::kNullObjectAtom);
      EXPECT_EQ(errorOf([&] { call(atomOf(b), "globalToLocal3D", {point(1, 1)}); }), 2004);

      Atom m = matrix3D({}, 5);
      call(m, "appendTranslation", {num(7), num(8), num(9)});
      set(tb, "matrix3D", m);
      ASSERT_NE(coreplayer::NodeRenderer3D::of(b), nullptr) << "the object is in 3D form";
      EXPECT_EQ(get(tb, "matrix"), korvex::kNullObjectAtom);
      EXPECT_EQ(get(tb, "matrix3D"), m) << "the bound object is the one read back";
      EXPECT_EQ(coreplayer::NodeRenderer3D::of(b)->renderer.local.m[12], 140) << "pixels become twips";
      EXPECT_EQ(number(get(atomOf(b), "z")), 9);

      // A change of the bound matrix reaches the node; a singular raw matrix is refused and kept out.
      call(m, "appendTranslation", {num(1), num(0), num(0)});
      EXPECT_EQ(coreplayer::NodeRenderer3D::of(b)->renderer.local.m[12], 160);
      const std::vector<double> before = raw(m);
      EXPECT_EQ(errorOf([&] {
                  set(m, "rawData", numberVector({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 6));
                }),
                2188);
      EXPECT_EQ(raw(m), before);
      Atom unbound = matrix3D({}, 7);
      set(unbound, "rawData", numberVector({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 6));
      EXPECT_EQ(raw(unbound)[5], 0) << "an unbound matrix takes any raw data";

      // Another object refuses it; its own object takes it again without a change.
      Atom td = transformOf(d);
      keep[8] = object(td);
      EXPECT_EQ(errorOf([&] { set(td, "matrix3D", m); }), 2189);
      EXPECT_EQ(coreplayer::NodeRenderer3D::of(d), nullptr);
      set(tb, "matrix3D", m);
      EXPECT_EQ(raw(get(tb, "matrix3D")), before);
      EXPECT_EQ(errorOf([&] {
                  call(tb, "copyConcatenatedMatrixToOutput", {construct(platformClass(ids::kClass_Matrix))});
                }),
                2007);

      // Relative to its parent (B's parent A sits at 20, 20 pixels, B at 10, 0 inside it before 3D):
      // the bound matrix itself.
      Atom relative = call(tb, "getRelativeMatrix3D", {atomOf(a)});
      keep[9] = object(relative);
      ASSERT_NE(relative, korvex::kNullObjectAtom);
      EXPECT_NEAR(raw(relative)[12], 8, 1e-4);
      EXPECT_NEAR(raw(relative)[14], 9, 1e-4);

      // Back to 2D: a matrix drops the binding, and the Matrix3D may go to another object.
      set(tb, "matrix", construct(platformClass(ids::kClass_Matrix)));
      EXPECT_EQ(coreplayer::NodeRenderer3D::of(b), nullptr);
      EXPECT_EQ(static_cast<Matrix3DObject*>(object(m))->owner(), nullptr);
      set(td, "matrix3D", m);
      EXPECT_NE(coreplayer::NodeRenderer3D::of(d), nullptr);
    });
  });
}

TEST_F(Matrix3DNativesTest, ANullMatrixSwitchesToThreeDFormFromVersionTenAndIsRefusedBefore) {
  run([&] {
    withCode([&] {
      Atom tb = transformOf(b);
      keep[4] = object(tb);
      set(tb, "matrix", korvex::kNullObjectAtom);
      EXPECT_NE(coreplayer::NodeRenderer3D::of(b), nullptr) << "version 13: 3D form";
      EXPECT_EQ(get(tb, "matrix"), korvex::kNullObjectAtom);
    });
    const uint32_t version = movie->swfVersion;
    movie->swfVersion = 9;
    withCode([&] {
      Atom td = transformOf(d);
      keep[5] = object(td);
      EXPECT_EQ(errorOf([&] { set(td, "matrix", korvex::kNullObjectAtom); }), 2007);
      EXPECT_EQ(coreplayer::NodeRenderer3D::of(d), nullptr) << "nothing changed";
    });
    movie->swfVersion = version;
  });
}

TEST_F(Matrix3DNativesTest, ABoundMatrix3DFollowsATransformCopiedOntoItsObject) {
  run([&] {
    withCode([&] {
      Atom tb = transformOf(b);
      keep[4] = object(tb);
      Atom m = matrix3D({}, 5);
      set(tb, "matrix3D", m);
      set(atomOf(d), "z", num(40));
      set(atomOf(b), "transform", transformOf(d));
      EXPECT_EQ(raw(m)[14], 40) << "the bound object reads the copied placement";
      EXPECT_EQ(get(tb, "matrix3D"), m);
    });
  });
}

TEST_F(Matrix3DNativesTest, TransformProjectionIsTheNodesOwnAndCopiesIn) {
  run([&] {
    withCode([&] {
      Atom tb = transformOf(b);
      keep[4] = object(tb);
      EXPECT_EQ(get(tb, "perspectiveProjection"), korvex::kNullObjectAtom);
      Atom p = construct(platformClass(ids::kClass_PerspectiveProjection));
      keep[5] = object(p);
      set(p, "fieldOfView", num(80));
      set(tb, "perspectiveProjection", p);
      ASSERT_NE(coreplayer::NodeProjection3D::of(b), nullptr);
      Atom shown = get(tb, "perspectiveProjection");
      keep[6] = object(shown);
      ASSERT_NE(shown, korvex::kNullObjectAtom);
      EXPECT_NEAR(number(get(shown, "fieldOfView")), 80, 1e-9);
      // The object read back works on the node's record.
      set(shown, "fieldOfView", num(30));
      EXPECT_NEAR(coreplayer::NodeProjection3D::of(b)->projection.fieldOfView * 180 / M_PI, 30, 1e-9);
      set(tb, "perspectiveProjection", korvex::kNullObjectAtom);
      EXPECT_EQ(coreplayer::NodeProjection3D::of(b), nullptr);
    });
  });
}

// A node's projection looks at the stage the node is shown on: its viewport is the stage's, so the focal
// length of the default field of view is half the stage's width in pixels over tan(27.5 degrees), not that
// of the 500-pixel default viewport.
TEST_F(Matrix3DNativesTest, ANodesProjectionSpansItsStage) {
  run([&] {
    withCode([&] {
      const coreplayer::SRECT frame = movie->frameRect;
      ASSERT_NE(frame.xmax - frame.xmin, coreplayer::PROJECTION3D::kDefaultViewport)
          << "a stage unlike the default";
      Atom tb = transformOf(b);
      keep[4] = object(tb);
      Atom p = construct(platformClass(ids::kClass_PerspectiveProjection));
      keep[5] = object(p);
      set(tb, "perspectiveProjection", p);
      Atom shown = get(tb, "perspectiveProjection");
      keep[6] = object(shown);
      const double halfWidth = (frame.xmax - frame.xmin) / 40.0;
      EXPECT_NEAR(number(get(shown, "focalLength")), halfWidth / std::tan(27.5 * M_PI / 180), 1e-2);
      // A projection of no node keeps the default viewport.
      EXPECT_NEAR(number(get(p, "focalLength")), 250 / std::tan(27.5 * M_PI / 180), 1e-3);
    });
  });
}

}  // namespace
}  // namespace natives_testing
