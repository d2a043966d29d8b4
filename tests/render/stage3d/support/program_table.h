// The table of program pairs that every generated-GLSL check runs: each opcode, each register type as source
// and destination, swizzles and masks, indirect addressing, conditionals, several outputs, the depth output,
// kil in both versions, ted and tld, cube samplers, in vertex and fragment programs. `validated` is false
// for the pairs that no validation admits (ted, which is not implemented) and that are translated directly;
// the summary does not record ted's sources, so its coordinate is a temporary that another token writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage3d_testing {

struct ProgramPair {
  const char* name;
  uint32_t version;
  std::string vertex;
  std::string fragment;
  bool validated = true;
  // The fragment program is drawn and compared with the reference (it reads v0, fc0–fc3 and fs0 only).
  bool drawn = true;
};

// The vertex program of the drawn pairs: position from va0, v0 from va1.
inline const char* kPlainVertex = "mov op, va0\nmov v0, va1";

inline std::vector<ProgramPair> programTable() {
  const std::string v = kPlainVertex;
  return {
      // Each opcode on a fragment program.
      {"mov", 1, v, "mov oc, v0"},
      {"add sub mul", 1, v, "add ft0, v0, fc0\nsub ft0, ft0, fc1.wzyx\nmul ft0, ft0, fc2\nmov oc, ft0"},
      {"div rcp", 1, v, "div ft0, v0, fc3\nmov ft1, fc3\nrcp ft1, ft1.yyyy\nmul ft0, ft0, ft1\nmov oc, ft0"},
      {"min max", 1, v, "min ft0, v0, fc1\nmax ft0, ft0, fc0.zzzz\nmov oc, ft0"},
      {"frc sqt rsq", 1, v,
       "mul ft0, v0, fc3.wwww\nfrc ft0.x, ft0.x\nsqt ft0.y, v0.y\nmov ft1, fc3\nrsq ft0.z, ft1.z\nmov ft0.w, "
       "fc0.w\nmov oc, ft0"},
      {"pow log exp", 1, v,
       "pow ft0.x, v0.x, fc3.y\nmov ft1, fc3\nlog ft0.y, ft1.x\nmul ft0.y, ft0.y, fc0.x\nexp ft0.z, "
       "v0.w\nmul ft0.z, ft0.z, fc0.x\n"
       "mov ft0.w, fc0.w\nmov oc, ft0"},
      {"nrm", 1, v, "nrm ft0.xyz, v0\nmov ft0.w, fc0.w\nmov oc, ft0"},
      {"sin cos", 1, v, "sin ft0.xy, v0.xyyy\ncos ft0.zw, v0.xxxy\nmov oc, ft0"},
      {"crs dp3 dp4", 1, v,
       "crs ft0.xyz, v0, fc1\ndp3 ft1.x, v0, fc2\ndp4 ft1.y, v0, fc1\nmov ft0.w, ft1.x\nmul ft0.w, ft0.w, "
       "ft1.y\n"
       "mov oc, ft0"},
      {"abs neg sat", 1, v,
       "sub ft0, v0, fc1\nabs ft1, ft0\nneg ft2, ft0\nsat ft2, ft2\nadd ft1, ft1, ft2\nmov oc, ft1"},
      {"m33 m44 m34", 1, v,
       "m33 ft0.xyz, v0, fc0\nm44 ft1, v0, fc0\nm34 ft2.xyz, v0, fc0\nmov ft0.w, ft1.w\nadd ft0.xyz, ft0, "
       "ft1\n"
       "mul ft0.xyz, ft0, ft2.xyzz\nmov oc, ft0"},
      {"ddx ddy", 2, v,
       "ddx ft0, v0\nddy ft1, v0\nmul ft0, ft0, fc3.wwww\nmul ft1, ft1, fc3.wwww\nadd ft0, ft0, ft1\nmov oc, "
       "ft0",
       true, false},
      {"ife els eif", 2, v,
       "mov ft0, fc0\nifg v0.x, fc1.x\nmov ft0, fc1\nels\nmov ft0, fc2\neif\nmov oc, ft0"},
      {"ine ifl nested", 2, v,
       "mov ft0, fc0\nine v0.x, fc0.x\nifl v0.y, fc1.y\nmov ft0, v0\nels\nmov ft0, fc2\neif\neif\nmov oc, "
       "ft0"},
      {"ife", 2, v, "mov ft0, fc0\nife v0.z, fc2.z\nmov ft0, fc1\neif\nmov oc, ft0"},
      {"kil version 1", 1, v, "sub ft0, v0, fc1\nkil ft0.x\nmov oc, v0"},
      {"kil twice version 1", 1, v, "sub ft0, v0, fc1\nkil ft0.x\nkil ft0.y\nmov oc, v0"},
      {"kil version 2", 2, v, "sub ft0, v0, fc1\nkil ft0.y\nmov oc, v0"},
      {"kil version 0", 0, v, "sub ft0, v0, fc1\nkil ft0.y\nmov oc, v0"},
      {"tex", 1, v, "tex ft0, v0, fs0 <wrap=0>\nmov oc, ft0"},
      {"tex xyz swizzled", 1, v, "mov ft0, fc0\ntex ft0.xyz, v0.yxzw, fs0\nmov oc, ft0"},
      {"tex bias", 1, v, "tex ft0, v0, fs0 <bias=-8,mip=0>\nmov oc, ft0"},
      {"tex cube", 1, v, "sub ft1, v0, fc0.zzzz\ntex ft0, ft1, fs1 <dim=1>\nmov oc, ft0", true, false},
      {"sge slt seq sne", 1, v,
       "sge ft0.x, v0.x, fc0.z\nslt ft0.y, v0.y, fc0.z\nseq ft0.z, v0.z, fc1.z\nsne ft0.w, v0.z, fc1.z\n"
       "sge ft1, v0, fc1\nadd ft0, ft0, ft1\nmul ft0, ft0, fc0.zzzz\nmov oc, ft0"},
      {"masks and swizzles", 1, v,
       "mov ft0.x, v0.y\nmov ft0.y, v0.x\nmov ft0.zw, fc1.xxyz\nmov ft1.yw, v0.xyzw\nmov ft1.xz, fc2\n"
       "add ft0, ft0, ft1.wzyx\nmul oc, ft0, fc0.zzzz"},
      {"all temporaries", 1, v,
       "mov ft0, v0\nmov ft1, ft0\nmov ft2, ft1\nmov ft3, ft2\nmov ft4, ft3\nmov ft5, ft4\nmov ft6, ft5\n"
       "mov ft7, ft6\nmov oc, ft7"},
      {"several outputs", 2, v, "mov oc0, v0\nmov oc1, fc1\nmov oc2, fc2", true, false},
      {"depth output", 2, v, "mov od.x, v0.y\nmov oc, v0", true, false},
      // Vertex programs: their register types, matrices, indirect addressing, tld, the instance id.
      {"vertex m44 and varyings", 1, "m44 op, va0, vc0\nmov v0, va1\nmul v1, va1, vc4", "add oc, v0, v1",
       true, false},
      {"vertex indirect", 1, "mov vt0, va2\nmov op, va0\nmov v0, vc[vt0.x+1]\nmov v1, vc[va2.y+0]",
       "add oc, v0, v1", true, false},
      {"vertex conditionals", 2,
       "mov op, va0\nmov vt0, va1\nifg va1.x, vc0.x\nmov v0, vc1\nels\nmov v0, vt0\neif", "mov oc, v0", true,
       false},
      {"vertex conditional varying", 2, "mov op, va0\nife va1.x, vc0.x\nmov v0, vc1\neif", "mov oc, v0", true,
       false},
      {"vertex tld", 4, "mov op, va0\ntld vt0, va1, fs0 <special=4>\nmov v0, vt0", "mov oc, v0", true, false},
      {"vertex ted", 1, "mov op, va0\nmov vt1, va1\nted vt0, vt1, fs0\nmov v0, vt0", "mov oc, v0", false,
       false},
      {"vertex sparse attributes", 2, "mov op, va1\nmov v0, va3", "mov oc, v0", true, false},
      {"vertex arithmetic", 1,
       "mov op, va0\nsin vt0, va1\ncos vt1, va1\nadd vt0, vt0, vt1\nnrm vt1.xyz, va1\nmov vt1.w, va1.w\n"
       "crs vt2.xyz, vt1, va1\nmov vt2.w, va1.x\npow vt3, va1, vc0\nmax vt3, vt3, vt2\nsge vt3, vt3, vc1\n"
       "add vt0, vt0, vt3\nmov v0, vt0",
       "mov oc, v0", true, false},
  };
}

}  // namespace stage3d_testing
