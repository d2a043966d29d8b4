// The single-precision 4x4 math that Matrix3D's append, invert, decompose and interpolate run, over 10^6
// matrices, against Eigen's Matrix4f product and inverse, its rotation extraction and Quaternionf::slerp on
// the same values. Each benchmark reports the ratio of the two times.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <vector>

#include "bench/compare.h"
#include "player/movie/geom3d/matrix3d.h"

namespace {

using coreplayer::MATRIX3D;
using coreplayer::VECTOR3D;

constexpr size_t kMatrices = 1000000;

// Invertible matrices: a rotation about a varying axis, a scale and a translation, the same for both sides.
struct Matrices {
  std::vector<MATRIX3D> ours;
  std::vector<Eigen::Matrix4f> theirs;
  Matrices() : ours(kMatrices), theirs(kMatrices) {
    for (size_t i = 0; i < kMatrices; i++) {
      const float t = float(i) * 0.001f;
      VECTOR3D axis{std::cos(t), std::sin(t), 0.5f, 0};
      axis.normalize();
      MATRIX3D& m = ours[i];
      m.setOrAppendScale(MATRIX3D::kSet, 1.5f + std::sin(t), 2.0f, 0.75f);
      m.setOrAppendAxisAngle(axis, MATRIX3D::kAppend, double(t));
      m.setOrAppendTranslation(MATRIX3D::kAppend, t, -t, 2 * t);
      theirs[i] = Eigen::Map<const Eigen::Matrix4f>(m.m);
    }
  }
};

Matrices& data() {
  static Matrices m;
  return m;
}

void BM_Append(benchmark::State& state) {
  Matrices& d = data();
  MATRIX3D x;
  x.setOrAppendAxisRotation(2, MATRIX3D::kSet, 0.01);
  const Eigen::Matrix4f ex = Eigen::Map<const Eigen::Matrix4f>(x.m);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (MATRIX3D& m : d.ours) MATRIX3D::multiply(&m, m, x);
        benchmark::DoNotOptimize(d.ours.data());
      },
      [&] {
        for (Eigen::Matrix4f& m : d.theirs) m = ex * m;
        benchmark::DoNotOptimize(d.theirs.data());
      });
}

void BM_Invert(benchmark::State& state) {
  Matrices& d = data();
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (MATRIX3D& m : d.ours) benchmark::DoNotOptimize(m.invert());
      },
      [&] {
        for (Eigen::Matrix4f& m : d.theirs) m = m.inverse().eval();
        benchmark::DoNotOptimize(d.theirs.data());
      });
}

void BM_Decompose(benchmark::State& state) {
  Matrices& d = data();
  tarro::bench::compareWithPeer(
      state,
      [&] {
        VECTOR3D t, s;
        MATRIX3D r;
        for (const MATRIX3D& m : d.ours) {
          benchmark::DoNotOptimize(m.decompose(&t, &r, &s));
          benchmark::DoNotOptimize(r.toQuaternion(false));
        }
      },
      [&] {
        for (const Eigen::Matrix4f& m : d.theirs) {
          Eigen::Matrix3f rotation, scaling;
          Eigen::Affine3f(m).computeRotationScaling(&rotation, &scaling);
          Eigen::Quaternionf q(rotation);
          benchmark::DoNotOptimize(q);
        }
      });
}

void BM_Interpolate(benchmark::State& state) {
  Matrices& d = data();
  MATRIX3D target;
  target.setOrAppendAxisRotation(1, MATRIX3D::kSet, 1.0);
  const Eigen::Quaternionf eigenTarget(Eigen::AngleAxisf(1.0f, Eigen::Vector3f::UnitY()));
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (MATRIX3D& m : d.ours) {
          MATRIX3D copy = m;
          copy.interpolate(target, 0.25f);
          benchmark::DoNotOptimize(copy);
        }
      },
      [&] {
        for (const Eigen::Matrix4f& m : d.theirs) {
          Eigen::Quaternionf from(Eigen::Matrix3f(m.block<3, 3>(0, 0)));
          from.normalize();
          Eigen::Matrix4f out = Eigen::Matrix4f::Identity();
          out.block<3, 3>(0, 0) = from.slerp(0.25f, eigenTarget).toRotationMatrix();
          out.block<3, 1>(0, 3) = m.block<3, 1>(0, 3) * 0.75f;
          benchmark::DoNotOptimize(out);
        }
      });
}

BENCHMARK(BM_Append)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Invert)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompose)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpolate)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
