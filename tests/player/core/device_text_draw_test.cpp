// Static text in device fonts in the render walk of the player's display list: drawn by the platform's
// font service when the display list asks for device text, nothing clips the node and the walk has a
// target, with the fonts found in the text's movie; drawn from its outlines otherwise, and always with this
// platform's headless font service, which accepts no font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/player/player_hosts.h"
#include "player/movie/node/render_state.h"
#include "tests/player/core/display_list_fixture.h"
#include "tests/player/movie/text/static_text_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using coreplayer::testing::textData;

// A font service that accepts every font and records the runs it draws.
class AcceptingFonts : public PlatformFontService {
 public:
  struct Run {
    std::string codes;
    int32_t x, y;
    uint32_t color;
  };
  std::unique_ptr<PlatformFont> newFont() override { return std::make_unique<Font>(&runs); }
  std::vector<Run> runs;

 private:
  struct Font : PlatformFont {
    explicit Font(std::vector<Run>* runs) : runs(runs) {}
    uint32_t probe(const char*, uint8_t, int32_t, DeviceTextTarget*, int, int32_t) override { return 0; }
    void select(const char*, uint8_t, int32_t, DeviceTextTarget*, int, int32_t) override {}
    void draw(DeviceTextTarget*, double, int32_t, int32_t x, int32_t y, uint32_t color, const uint8_t* codes,
              int32_t bytes, const int32_t*, int32_t, int32_t*) override {
      runs->push_back({std::string(codes, codes + bytes), x, y, color});
    }
    std::vector<Run>* runs;
  };
};

class DeviceTextDrawTest : public DisplayListFixture {
 protected:
  DeviceTextDrawTest() : DisplayListFixture(80, 40) {}
  void SetUp() override {
    DisplayListFixture::SetUp();
    // Font 1 by the name "Serf", flags 0x10 (a device font may stand for it), codes 'H' and 'i'.
    coreplayer::testing::infoFontOf(characters, p->rootMovie(), 1, 2, 0x10, {'H', 'i'});
    host = static_cast<PlayerNodeHost*>(p->nodeHost());
  }
  // A static text node showing "Hi" in font 1, red, at (100, 300).
  SObject* textNode(uint16_t id) {
    CharacterDef* def = characters.define(p->rootMovie(), id, kTextChar, 11,
                                          textData({{.font = 1,
                                                     .height = 400,
                                                     .color = 0xFF0000,
                                                     .x = 100,
                                                     .y = 300,
                                                     .glyphs = {{0, 200}, {1, 200}}}}));
    def->bounds = def->renderBounds = {0, 400, 0, 400};
    SObject* n = put(nullptr, def, 0, 0);
    n->setRenderSurface(list->mainSurface());
    n->devBounds = {0, 400, 0, 400};
    return n;
  }
  void walk(SObject* n, ShapeColor* clip, void* target) {
    RenderState state;
    n->update(&raster, state, clip, target, nullptr, 0);
  }

  PlayerNodeHost* host = nullptr;
  AcceptingFonts accepting;
  coreplayer::testing::RecordingRaster raster;
  DeviceTextTarget target;
};

TEST_F(DeviceTextDrawTest, TheFontServiceDrawsTheTextOnlyWhenEverythingAsksForIt) {
  host->setFontService(&accepting);
  ShapeColor clip;
  const struct {
    const char* name;
    bool deviceText, clipped, withTarget, byService;
  } cases[] = {
      {"all asked for", true, false, true, true},
      {"the display list asks for no device text", false, false, true, false},
      {"a clip", true, true, true, false},
      {"no target", true, false, false, false},
  };
  uint16_t id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list->deviceText = c.deviceText;
    accepting.runs.clear();
    raster.added.clear();
    raster.flushes = 0;
    SObject* n = textNode(id++);
    walk(n, c.clipped ? &clip : nullptr, c.withTarget ? &target : nullptr);
    EXPECT_TRUE(n->flags & SObject::kDrawn);
    if (c.byService) {
      ASSERT_EQ(accepting.runs.size(), 1u);
      EXPECT_EQ(accepting.runs[0].codes, "Hi");
      EXPECT_EQ(accepting.runs[0].x, 100);
      EXPECT_EQ(accepting.runs[0].y, 300);
      EXPECT_EQ(raster.flushes, 1) << "what the raster holds is drawn first";
      EXPECT_TRUE(raster.added.empty()) << "no outlines";
    } else {
      EXPECT_TRUE(accepting.runs.empty());
      ASSERT_EQ(raster.added.size(), 1u) << "drawn from its outlines";
      EXPECT_EQ(raster.added[0].objects, n->builtObjects());
    }
  }
}

// The player's own font service accepts no font: the text is drawn from its outlines, and is never tried
// in device fonts again.
TEST_F(DeviceTextDrawTest, WithThisPlatformsFontsTheTextIsDrawnFromItsOutlines) {
  list->deviceText = true;
  SObject* n = textNode(10);
  for (int frame = 0; frame < 2; frame++) {
    raster.added.clear();
    walk(n, nullptr, &target);
    ASSERT_EQ(raster.added.size(), 1u) << frame;
    EXPECT_EQ(raster.added[0].objects, n->builtObjects());
    EXPECT_EQ(n->character()->kindData.text.deviceTextState, uint32_t{kDeviceFontUnusable});
  }
}

}  // namespace
}  // namespace tarro::testing
