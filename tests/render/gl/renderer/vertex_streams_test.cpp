// Vertex streams and draws, as recorded: the attribute cache keeps repeated pointers away from GL, optional
// streams are enabled only for their draw, buffer draws forget the cache, culling brackets one draw, an empty
// clip draws nothing, and buffer names circulate through the renderer's pool.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class VertexStreams : public testing::RendererWorld {
 protected:
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->resetGLState();
  }
  static std::vector<int64_t> locations(const GLCallRecorder& r, const char* name) {
    std::vector<int64_t> out;
    for (const GLCall& c : r.callsNamed(name)) out.push_back(c.intArg(0));
    return out;
  }
  const float positions[8] = {0, 0, 10, 0, 0, 10, 10, 10};
  const float texCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  const uint8_t colours[16] = {};
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
};

TEST_F(VertexStreams, RepeatedPositionsSendOnePointer) {
  GLCallRecorder r;
  renderer->drawIndexedTriangles(positions, nullptr, indices, 6);
  renderer->drawIndexedTriangles(positions, nullptr, indices, 6);
  EXPECT_EQ(r.callsNamed("glVertexAttribPointer").size(), 1u);
  EXPECT_EQ(locations(r, "glEnableVertexAttribArray"), (std::vector<int64_t>{0}));
  EXPECT_EQ(r.callsNamed("glDrawElements").size(), 2u);
  EXPECT_TRUE(renderer->attribute(0).enabled);
}

TEST_F(VertexStreams, ColoursAreEnabledOnlyForTheirDraw) {
  GLCallRecorder r;
  renderer->drawTexturedTriangles(positions, texCoords, nullptr, indices, 6);
  EXPECT_EQ(locations(r, "glEnableVertexAttribArray"), (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(locations(r, "glDisableVertexAttribArray"), (std::vector<int64_t>{2}));
  r.clear();
  renderer->drawTexturedTriangles(positions, texCoords, colours, indices, 6);
  EXPECT_EQ(locations(r, "glEnableVertexAttribArray"), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(locations(r, "glDisableVertexAttribArray"), (std::vector<int64_t>{2, 3}));
  const auto pointers = r.callsNamed("glVertexAttribPointer");
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[1].intArg(2), GL_UNSIGNED_BYTE);
  EXPECT_EQ(pointers[1].intArg(3), GL_TRUE);
  EXPECT_FALSE(renderer->attribute(3).enabled);
}

TEST_F(VertexStreams, ABufferDrawForgetsTheCache) {
  auto vertices = renderer->createBuffer();
  auto index = renderer->createBuffer();
  vertices->setVertexData(4, 2, 4, positions);
  index->setIndexData(6, indices);
  renderer->drawIndexedTriangles(positions, nullptr, indices, 6);
  GLCallRecorder r;
  renderer->drawBufferTriangles(vertices.get(), nullptr, nullptr, index.get());
  const auto draws = r.callsNamed("glDrawElements");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].intArg(1), 6);
  EXPECT_EQ(draws[0].pointerArg(3), nullptr);
  r.clear();
  renderer->drawIndexedTriangles(positions, nullptr, indices, 6);
  EXPECT_EQ(locations(r, "glVertexAttribPointer"), (std::vector<int64_t>{0}));
}

TEST_F(VertexStreams, CullingBracketsOneDraw) {
  const float uvt[20] = {};
  GLCallRecorder r;
  renderer->drawUVTTriangles(uvt, 4, nullptr, 0, -1);
  const auto culls = r.callsNamed("glCullFace");
  ASSERT_EQ(culls.size(), 1u);
  EXPECT_EQ(culls[0].intArg(0), 0x0404);
  EXPECT_EQ(locations(r, "glEnable"), (std::vector<int64_t>{GL_CULL_FACE}));
  EXPECT_EQ(locations(r, "glDisable"), (std::vector<int64_t>{GL_CULL_FACE}));
  EXPECT_FALSE(gl().glIsEnabled(GL_CULL_FACE));
  // The 20-byte vertex: position at 0, uvt at 8.
  const auto pointers = r.callsNamed("glVertexAttribPointer");
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[1].intArg(1), 3);
  EXPECT_EQ(pointers[1].intArg(4), 20);
  EXPECT_EQ(static_cast<const uint8_t*>(pointers[1].pointerArg(5)) -
                static_cast<const uint8_t*>(pointers[0].pointerArg(5)),
            8);
  r.clear();
  renderer->drawUVTTriangles(uvt, 4, nullptr, 0, 0);
  EXPECT_TRUE(r.callsNamed("glCullFace").empty());
}

TEST_F(VertexStreams, AnEmptyClipDrawsNothing) {
  RenderTargetState* stage = renderTargetOf(context->stageSurface());
  ASSERT_NE(stage, nullptr);
  ASSERT_TRUE(renderer->beginPass(stage, SRECT{0, 64, 0, 48}, false));
  renderer->clipToRect(SRECT{100, 110, 100, 110});
  EXPECT_TRUE(renderer->emptyClip());
  auto vertices = renderer->createBuffer();
  auto index = renderer->createBuffer();
  const float uvt[20] = {};
  const float quads[16] = {};
  GLCallRecorder r;
  renderer->drawUnitQuad();
  renderer->drawIndexedTriangles(positions, positions, indices, 6);
  renderer->drawTexturedTriangles(positions, texCoords, colours, indices, 6);
  renderer->drawUVTTriangles(uvt, 4, indices, 6, 1);
  renderer->drawOffsetQuads(quads, 4);
  renderer->drawBufferTriangles(vertices.get(), nullptr, nullptr, index.get());
  EXPECT_TRUE(r.calls().empty());
  renderer->popClip();
  EXPECT_FALSE(renderer->emptyClip());
  renderer->endPass();
}

TEST_F(VertexStreams, BufferNamesCirculateThroughThePool) {
  auto first = renderer->createBuffer();
  const GLuint name = first->name();
  first->release();
  EXPECT_FALSE(first->hasName());
  {
    GLCallRecorder r;
    auto second = renderer->createBuffer();
    EXPECT_EQ(second->name(), name);
    EXPECT_TRUE(r.callsNamed("glGenBuffers").empty());
    EXPECT_TRUE(r.callsNamed("glDeleteBuffers").empty());
    second.reset();  // its destructor returns the name too
    auto third = renderer->createBuffer();
    EXPECT_EQ(third->name(), name);
  }
  // Three names: one pooled, two listed; each is deleted once, and the pool is empty afterwards.
  auto a = renderer->createBuffer();
  auto b = renderer->createBuffer();
  auto c = renderer->createBuffer();
  EXPECT_EQ((std::set<GLuint>{a->name(), b->name(), c->name()}).size(), 3u);
  c.reset();
  first.reset();  // released before: no longer listed
  GLCallRecorder r;
  renderer->releaseGLResources();
  EXPECT_EQ(r.callsNamed("glDeleteBuffers").size(), 3u);
  r.clear();
  renderer->releaseGLResources();
  EXPECT_TRUE(r.callsNamed("glDeleteBuffers").empty());
  auto d = renderer->createBuffer();
  EXPECT_EQ(r.callsNamed("glGenBuffers").size(), 1u);
  EXPECT_FALSE(a->hasName());
  EXPECT_FALSE(b->hasName());
}

TEST_F(VertexStreams, ReleaseBufferTakesOneOffTheListKeepingTheOrder) {
  auto a = renderer->createBuffer();
  auto b = renderer->createBuffer();
  auto c = renderer->createBuffer();
  auto d = renderer->createBuffer();
  ASSERT_EQ(renderer->buffers(), (std::vector<GLBuffer*>{a.get(), b.get(), c.get(), d.get()}));
  renderer->releaseBuffer(b.get());
  EXPECT_EQ(renderer->buffers(), (std::vector<GLBuffer*>{a.get(), c.get(), d.get()}));
  renderer->releaseBuffer(b.get());  // no longer listed: nothing changes
  renderer->releaseBuffer(a.get());
  EXPECT_EQ(renderer->buffers(), (std::vector<GLBuffer*>{c.get(), d.get()}));
  d.reset();  // a buffer's destructor takes it off too
  EXPECT_EQ(renderer->buffers(), (std::vector<GLBuffer*>{c.get()}));
}

}  // namespace
}  // namespace coreplayer
