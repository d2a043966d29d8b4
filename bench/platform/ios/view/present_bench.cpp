// The software stage surface's present and the direct display context's (the stage texture drawn through
// the GL device) at 1024 x 768 with 10, 50 and 100 % of its rows changed, each against the peer: SDL2's
// OpenGL ES 2 renderer showing the same rows of the same pixels (SDL_UpdateTexture of the changed rows,
// SDL_RenderCopy of the whole texture, SDL_RenderPresent) on the offscreen video driver, both on llvmpipe.
// The project's present is the whole road of a frame: the flush that uploads the rows, the textured quad, and
// the read-back into the layer's (empty) frame sink; the peer ends with a one-pixel read so that its GL work
// has finished too.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/compare.h"
#include "natives/events/view/view.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/eagl_layer.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/software_canvas.h"
#include "platform/ios/view/software_display_context.h"
#include "render/gl/device/eagl_render_interface.h"
#include "render/gl/device/gl_display_context.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Some picture: a gradient of rows (ARGB).
uint32_t picturePixel(int x, int y) {
  return 0xFF000000u | uint32_t(x * 255 / kWidth) << 16 | uint32_t(y);
}

void paintPicture(coreplayer::Canvas* c) {
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) *c->pixel32(x, y) = picturePixel(x, y);
}

// The project's side: the platform player's display list, a View over it and a 1024 x 768 layer, shown by
// `Display`.
template <class Display>
struct ShownStage {
  // The player with its main context made for `engine`.
  bool startPlayer(int32_t engine) {
    if (!host::gfx::eglAvailable()) return false;
    host = ios::SWFPlayer::instance(false);
    if (!host || !host->player() || !host->player()->createRenderContext(engine)) return false;
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(host->player()->mainDisplayList.get());
    if (!list) return false;
    view = std::make_unique<coreplayer::View>(host->player(), list);
    layer = std::make_shared<host::gfx::EAGLLayer>();
    layer->setBounds(kWidth, kHeight);
    return true;
  }
  ~ShownStage() {
    display.reset();
    view.reset();
    if (host) ios::SWFPlayer::destroyInstance();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }
  ios::SWFPlayer* host = nullptr;
  std::unique_ptr<coreplayer::View> view;
  std::shared_ptr<host::gfx::EAGLLayer> layer;
  std::unique_ptr<Display> display;
};

// The software display context.
struct Surface : ShownStage<ios::SoftwareDisplayContext> {
  bool start() {
    if (!startPlayer(ios::CTPlayer::kEngineES1)) return false;
    display = std::make_unique<ios::SoftwareDisplayContext>(view.get(), kWidth, kHeight, 2,
                                                            host->player()->mainContext, layer);
    if (!display->initialize()) return false;
    paintPicture(display->canvas());
    return true;
  }
  void frame(int rows) {
    coreplayer::PixelRect r{0, kWidth, 0, rows};
    if (display->canvas()->lock(&r)) display->canvas()->unlock(false);
    display->present();
  }
};

// The direct display context, over the platform player's main context made at API 3.
struct DirectSurface : ShownStage<coreplayer::DirectDisplayContext>, coreplayer::GPUPlatformPlayer {
  bool getDisplayConfiguration(coreplayer::DisplayConfiguration* record) override {
    *record = coreplayer::DisplayConfiguration{};
    record->width = kWidth;
    record->height = kHeight;
    record->visible = 1;
    record->redBits = record->greenBits = record->blueBits = record->alphaBits = 8;
    return true;
  }
  std::shared_ptr<host::gfx::EAGLContext> mainGLContext() override { return host->player()->mainContext; }
  std::shared_ptr<host::gfx::EAGLLayer> stageGLLayer() override { return layer; }
  double systemVersion() override { return 12.0; }
  coreplayer::CorePlayer* gpuCorePlayer() override { return host->player(); }
  ::Telemetry* gpuTelemetry() override { return nullptr; }

  bool start() {
    if (!startPlayer(ios::CTPlayer::kEngineES3)) return false;
    display = std::make_unique<coreplayer::DirectDisplayContext>(
        view.get(), std::make_unique<coreplayer::EAGLRenderInterface>(this), kWidth, kHeight, false);
    if (!display->initialize()) return false;
    coreplayer::Canvas* c = display->stageSurface();
    if (!c->lock()) return false;
    paintPicture(c);
    c->unlock(false);
    // A present that reaches the layer, or nothing is measured.
    const uint64_t before = layer->presentCount();
    frame(kHeight);
    return layer->presentCount() == before + 1;
  }
  void frame(int rows) {
    coreplayer::PixelRect r{0, kWidth, 0, rows};
    coreplayer::Canvas* c = display->stageSurface();
    if (c->lock(&r)) c->unlock(false);
    display->paint(0, 0, kWidth, rows);
    display->present();
  }
};

// The peer: SDL's OpenGL ES 2 renderer on an offscreen window.
struct SdlPeer {
  bool start(const uint8_t* pixels, int rowBytes) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    window = SDL_CreateWindow("present", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengles2") != 0) return false;
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    context = SDL_GL_GetCurrentContext();
    source = pixels;
    pitch = rowBytes;
    return texture && context;
  }
  void frame(int rows) {
    // The project's side made its own context current: SDL's is made current again (SDL skips a switch to
    // the context it believes current, hence the detour).
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_MakeCurrent(window, context);
    SDL_Rect r{0, 0, kWidth, rows};
    SDL_UpdateTexture(texture, &r, source, pitch);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    uint32_t pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    benchmark::DoNotOptimize(pixel);
  }
  ~SdlPeer() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_GLContext context = nullptr;
  const uint8_t* source = nullptr;
  int pitch = 0;
};

// One present of `surface` against one of the peer over the same picture, `state.range(0)` % of the rows
// changed.
template <class Shown>
void presentAgainstPeer(benchmark::State& state, Shown& surface, const uint8_t* picture, int rowBytes) {
  const int rows = int(kHeight * state.range(0) / 100);
  SdlPeer peer;
  if (!peer.start(picture, rowBytes)) {
    state.SkipWithError("no SDL OpenGL ES 2 renderer (the offscreen video driver over EGL)");
    return;
  }
  tarro::bench::compareWithPeer(
      state, [&] { surface.frame(rows); }, [&] { peer.frame(rows); });
  state.SetLabel(std::to_string(state.range(0)) + "% dirty rows");
}

void BM_SoftwareSurfacePresent(benchmark::State& state) {
  Surface surface;
  if (!surface.start()) {
    state.SkipWithError("no OpenGL ES 1 context (EGL) for the software surface");
    return;
  }
  presentAgainstPeer(state, surface, surface.display->canvas()->pixels(),
                     surface.display->canvas()->getRowBytes());
}
BENCHMARK(BM_SoftwareSurfacePresent)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_DirectSurfacePresent(benchmark::State& state) {
  DirectSurface surface;
  if (!surface.start()) {
    state.SkipWithError("no OpenGL ES 3 context (EGL) for the direct display context");
    return;
  }
  // The stage texture keeps no pixels outside a lock: the peer shows its own copy of the picture.
  std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) picture[size_t(y) * kWidth + size_t(x)] = picturePixel(x, y);
  presentAgainstPeer(state, surface, reinterpret_cast<const uint8_t*>(picture.data()), kWidth * 4);
}
BENCHMARK(BM_DirectSurfacePresent)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
