// The draw checks in their order: one table of states, each failing at the first check it meets.
#include <gtest/gtest.h>

#include <functional>

#include "render/stage3d/device3d.h"
#include "render/stage3d/texture3d.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

const char* const kVertex = "mov op, va0\nmov v0, va1";
const char* const kFragment = "tex ft0, v0, fs0 <filter=1>\nmov oc, ft0";

// A device whose state draws cleanly: a cleared 64 x 64 back buffer, a program reading two streams and
// sampling a resident 4 x 4 texture, an uploaded index buffer {0, 1, 2} and a 3-vertex buffer.
struct Scene {
  Log& log;
  korvex::Toplevel* toplevel;
  RecordingDevice d;
  RecordingDevice other;
  Program3DResource* program = nullptr;
  Texture3DBase* texture = nullptr;
  IndexBuffer3DResource* ib = nullptr;
  IndexBuffer3DResource* drawn = nullptr;  // the buffer the draw names
  VertexBuffer3DResource* vb = nullptr;
  int32_t first = 0, triangles = 1, instances = 0;
  std::vector<Resource3D*> owned;

  Scene(Log& log, korvex::Toplevel* t, int32_t profile = kProfileStandard)
      : log(log), toplevel(t), d(log, profile), other(log, profile) {
    EXPECT_TRUE(d.configureBackBuffer(64, 64, 0, false, 1, 1));
    program = d.createProgram();
    EXPECT_TRUE(upload(kVertex, kFragment));
    d.setProgram(program);
    texture = d.createTexture(4, 4, 1, false, 0);
    texture->markAllLevelsResident(0);
    d.setTextureSlot(0, texture, nullptr);
    ib = d.createIndexBuffer(3, 0);
    const uint16_t indices[] = {0, 1, 2};
    EXPECT_TRUE(ib->uploadFromShorts(indices, 0, 3));
    drawn = ib;
    vb = d.createVertexBuffer(3, 4, 0, 0);
    EXPECT_TRUE(vb->uploadFromNumbers(nullptr, 0, 3));
    d.setVertexStream(0, vb, 0, kVertexFloat2, nullptr);
    d.setVertexStream(1, vb, 2, kVertexFloat2, nullptr);
    d.clear(0, 0, 0, 1, 1, 0, kClearColor | kClearDepth | kClearStencil);
  }
  ~Scene() {
    for (Resource3D* r : {static_cast<Resource3D*>(program), static_cast<Resource3D*>(texture),
                          static_cast<Resource3D*>(ib), static_cast<Resource3D*>(vb)}) {
      r->release();
    }
    for (Resource3D* r : owned) r->release();
  }
  bool upload(const char* vertex, const char* fragment, uint32_t version = 1) {
    const Bytes v = assembleText(false, version, vertex), f = assembleText(true, version, fragment);
    return d.uploadProgram(program, v.data(), v.size(), f.data(), f.size(), nullptr);
  }
  Texture3DBase* resident(Texture3DBase* t) {
    t->markAllLevelsResident(0);
    return t;
  }
  void draw() { d.drawTriangles(drawn, first, triangles, 0, instances); }
};

class DrawChecks : public DeviceWorld {
 protected:
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    int32_t id;
    Raised cls = Raised::kError;
  };
  void run(const Case& c, int32_t profile = kProfileStandard) {
    SCOPED_TRACE(c.name);
    Scene s(log, toplevel, profile);
    c.change(s);
    s.draw();
    EXPECT_FALSE(s.d.validateDrawState(nullptr)) << "silent without a toplevel";
    const RaisedError r = raised([&](korvex::Toplevel* t) { s.d.validateDrawState(t); });
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.cls, c.cls);
  }
};

TEST_F(DrawChecks, TheSceneDraws) {
  Scene s(log, toplevel);
  s.draw();
  EXPECT_TRUE(s.d.validateDrawState(nullptr));
  EXPECT_EQ(raisedId([&](korvex::Toplevel* t) { EXPECT_TRUE(s.d.validateDrawState(t)); }), -1);
}

TEST_F(DrawChecks, TargetsClearsProgramAndIndices) {
  const Case cases[] = {
      {"no back buffer", [](Scene& s) { s.d.configureBackBuffer(8, 8, 0, false, 1, 1); }, 3698},
      {"back buffer not cleared", [](Scene& s) { s.d.configureBackBuffer(128, 128, 0, false, 1, 1); }, 3692},
      {"render target never cleared",
       [](Scene& s) {
         Texture3DBase* t = s.d.createTexture(4, 4, 1, true, 0);
         s.d.setRenderToTexture(t, false, 0, 0, 0);
         t->release();
       },
       3777},
      {"no program", [](Scene& s) { s.d.setProgram(nullptr); }, 3600},
      {"no index buffer", [](Scene& s) { s.drawn = nullptr; }, 3601},
      {"2^24 triangles", [](Scene& s) { s.triangles = 1 << 24; }, 3602},
      {"first index 2^24", [](Scene& s) { s.first = 1 << 24; }, 3602},
      {"index buffer not uploaded",
       [](Scene& s) {
         s.drawn = s.d.createIndexBuffer(3, 0);
         s.owned.push_back(s.drawn);
       },
       3601},
      {"indices past the end", [](Scene& s) { s.first = 1; }, 3603, Raised::kRangeError},
  };
  for (const Case& c : cases) run(c);
}

TEST_F(DrawChecks, RenderToTextureAndTextures) {
  const Case cases[] = {
      {"streaming render target",
       [](Scene& s) {
         Texture3DBase* t = s.resident(s.d.createTexture(4, 4, 1, true, 1));
         s.d.setRenderToTexture(t, false, 0, 0, 0);
         t->release();
       },
       3712},
      {"second target not written",
       [](Scene& s) {
         Texture3DBase* a = s.resident(s.d.createTexture(4, 4, 1, true, 0));
         Texture3DBase* b = s.resident(s.d.createTexture(4, 4, 1, true, 0));
         s.d.setRenderToTexture(a, false, 0, 0, 0);
         s.d.setRenderToTexture(b, false, 0, 0, 1);
         a->release();
         b->release();
       },
       3774},
      {"target also sampled", [](Scene& s) { s.d.setRenderToTexture(s.texture, false, 0, 0, 0); }, 3604},
      {"foreign texture",
       [](Scene& s) {
         Texture3DBase* t = s.resident(s.other.createTexture(4, 4, 1, false, 0));
         s.d.setTextureSlot(0, t, nullptr);
         t->release();
       },
       3605},
      {"depth written without a depth buffer",
       [](Scene& s) {
         ASSERT_TRUE(s.upload("mov op, va0\nmov v0, va1",
                              "tex ft0, v0, fs0 <filter=1>\nmov oc, ft0\nmov od.x, ft0", 2));
       },
       3776},
      {"texture on an unused sampler", [](Scene& s) { s.d.setTextureSlot(1, s.texture, nullptr); }, 3697},
  };
  for (const Case& c : cases) run(c);
}

TEST_F(DrawChecks, Samplers) {
  auto sampling = [](const char* sampler, std::function<Texture3DBase*(Scene&)> texture) {
    return [=](Scene& s) {
      ASSERT_TRUE(s.upload(kVertex, (std::string("tex ft0, v0, fs0 ") + sampler + "\nmov oc, ft0").c_str()));
      Texture3DBase* t = texture ? texture(s) : nullptr;
      s.d.setTextureSlot(0, t, nullptr);
      if (t) t->release();
    };
  };
  auto cube = [](Scene& s) { return s.resident(s.d.createCubeTexture(4, 1, false, 0)); };
  auto rectangle = [](Scene& s) { return s.resident(s.d.createRectangleTexture(4, 4, 1, false)); };
  auto video = [](Scene& s) {
    auto* v = new VideoTexture3DResource(&s.d);
    s.d.addResource(v);
    return static_cast<Texture3DBase*>(v);
  };
  auto plain = [](Scene& s) { return s.resident(s.d.createTexture(4, 4, 1, false, 0)); };
  const Case cases[] = {
      {"no texture", sampling("<filter=1>", nullptr), 3663},
      {"cube texture wrapped",
       [&](Scene& s) {
         sampling("<dim=1,special=4>", cube)(s);
         s.d.setSamplerState(0, kWrapRepeat, kFilterLinear, kMipNone, nullptr);
       },
       3753},
      {"cube texture on a 2D sampler", sampling("<filter=1>", cube), 3754},
      {"rectangle texture with mipmaps", sampling("<mip=1>", rectangle), 3755},
      {"video texture with mipmaps", sampling("<mip=1>", video), 3778},
      {"read mode of another format", sampling("<mode=1>", plain), 3763},
      {"read mode, reported as a binding failure",
       [&](Scene& s) {
         s.d.setCapability(kCapReadModeMismatchIs3763, false);
         sampling("<mode=1>", plain)(s);
       },
       3606},
      {"streaming texture with level 0 missing",
       sampling("<filter=1>",
                [](Scene& s) {
                  auto* t = static_cast<Texture3DResource*>(s.d.createTexture(4, 4, 1, false, 2));
                  t->markAllLevelsMissing();
                  return t;
                }),
       3713},
      {"texture without levels",
       sampling("<filter=1>", [](Scene& s) { return s.d.createTexture(4, 4, 1, false, 0); }), 3700},
      {"one texture, two settings",
       [](Scene& s) {
         ASSERT_TRUE(
             s.upload(kVertex, "tex ft0, v0, fs0 <filter=1>\ntex ft1, v0, fs1 <filter=0>\nadd oc, ft0, ft1"));
         s.d.setTextureSlot(1, s.texture, nullptr);
       },
       3695},
  };
  for (const Case& c : cases) run(c);
}

TEST_F(DrawChecks, StreamsAndScissor) {
  const Case cases[] = {
      {"instance stream first",
       [](Scene& s) {
         VertexBuffer3DResource* b = s.d.createVertexBuffer(3, 4, 0, 1);
         b->uploadFromNumbers(nullptr, 0, 3);
         s.d.setVertexStream(0, b, 0, kVertexFloat2, nullptr);
         b->release();
       },
       3792},
      {"stream the program does not read",
       [](Scene& s) { s.d.setVertexStream(2, s.vb, 0, kVertexFloat2, nullptr); }, 3607},
      {"foreign buffer",
       [](Scene& s) {
         VertexBuffer3DResource* b = s.other.createVertexBuffer(3, 4, 0, 0);
         s.d.setVertexStream(0, b, 0, kVertexFloat2, nullptr);
         b->release();
       },
       3608},
      {"largest index equal to the vertex count",
       [](Scene& s) {
         const uint16_t indices[] = {0, 1, 3};
         s.ib->uploadFromShorts(indices, 0, 3);
       },
       3609, Raised::kRangeError},
      {"too few instances",
       [](Scene& s) {
         VertexBuffer3DResource* b = s.d.createVertexBuffer(1, 4, 0, 1);
         b->uploadFromNumbers(nullptr, 0, 1);
         s.d.setVertexStream(1, b, 0, kVertexFloat2, nullptr);
         b->release();
         s.instances = 2;
       },
       3785},
      {"buffer not uploaded",
       [](Scene& s) {
         VertexBuffer3DResource* b = s.d.createVertexBuffer(3, 4, 0, 0);
         s.d.setVertexStream(1, b, 0, kVertexFloat2, nullptr);
         b->release();
       },
       3608},
      {"element past the vertex", [](Scene& s) { s.d.setVertexStream(1, s.vb, 3, kVertexFloat2, nullptr); },
       3610, Raised::kRangeError},
      {"stream the program reads left unset",
       [](Scene& s) { s.d.setVertexStream(1, nullptr, 0, 0, nullptr); }, 3611},
      {"scissor outside the target", [](Scene& s) { s.d.setScissorRectangle(64, 0, 10, 10); }, 3706},
  };
  for (const Case& c : cases) run(c);
}

TEST_F(DrawChecks, AnisotropicWithoutMipmapsIsDrawnLinear) {
  Scene s(log, toplevel);
  ASSERT_TRUE(s.upload(kVertex, "tex ft0, v0, fs0 <special=4>\nmov oc, ft0"));
  s.d.setSamplerState(0, kWrapClamp, 4, kMipNone, nullptr);
  s.draw();
  EXPECT_EQ(AgalSampler{s.d.state().samplerWords[0]}.filter(), 4u);
  ASSERT_TRUE(s.d.validateDrawState(nullptr));
  EXPECT_EQ(AgalSampler{s.d.state().samplerWords[0]}.filter(), uint32_t(kFilterLinear));
}

TEST_F(DrawChecks, AClearPassesAfterTheTargets) {
  Scene s(log, toplevel);
  s.d.setProgram(nullptr);
  s.d.clear(0, 0, 0, 1, 1, 0, kClearColor);
  EXPECT_TRUE(s.d.validateDrawState(nullptr));
}

}  // namespace
}  // namespace stage3d_testing
