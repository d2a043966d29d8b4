// Lays out the interpreter's areas the way the scaler's plan will (each its own heap block of the planned
// size) and runs font, control-value and glyph programs written with the test assembler.
#pragma once

#include <string>
#include <vector>

#include "tests/text/engine/truetype/tt_assembler.h"
#include "text/engine/fontengine/truetype/tt_scale.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace tttest {

using namespace fontengine;

struct ZoneStore {
  std::vector<int32_t> cx, cy, ox, oy, ux, uy;
  std::vector<uint8_t> on, touch;
  std::vector<uint16_t> starts, ends;
  void make(TtZone& zone, uint16_t points, uint16_t contours) {
    cx.assign(points, 0), cy.assign(points, 0), ox.assign(points, 0), oy.assign(points, 0);
    ux.assign(points, 0), uy.assign(points, 0), on.assign(points, 0), touch.assign(points, 0);
    starts.assign(contours ? contours : 1, 0), ends.assign(contours ? contours : 1, 0);
    zone = TtZone{cx.data(),
                  cy.data(),
                  ox.data(),
                  oy.data(),
                  ux.data(),
                  uy.data(),
                  on.data(),
                  starts.data(),
                  ends.data(),
                  touch.data(),
                  static_cast<int16_t>(contours),
                  points};
  }
};

struct TtHarness {
  TtMaxp maxp;
  std::vector<int32_t> stack, storage, cvt;
  std::vector<TtDefinition> functions, idefs;
  std::vector<uint8_t> fpgm, prep;
  ZoneStore twilightStore, glyphStore;
  TtZone twilight, glyph;
  TtGlobalState global;
  TtHintOptions options;

  explicit TtHarness(uint32_t cvtCount = 10, uint16_t stackSize = 64) {
    maxp.maxStackElements = stackSize;
    maxp.maxStorage = 32;
    maxp.maxFunctionDefs = 16;
    maxp.maxInstructionDefs = 2;
    maxp.maxTwilightPoints = 4;
    maxp.maxPoints = 16;
    maxp.maxContours = 2;
    stack.assign(stackSize, 0);
    storage.assign(maxp.maxStorage, 0);
    cvt.assign(cvtCount, 0);
    for (uint32_t i = 0; i < cvtCount; ++i) cvt[i] = 64 * static_cast<int32_t>(i);
    functions.assign(maxp.maxFunctionDefs, {});
    idefs.assign(maxp.maxInstructionDefs, {});
    twilightStore.make(twilight, maxp.maxTwilightPoints, 1);
    twilightStore.ends[0] = maxp.maxTwilightPoints - 1;
    // Glyph zone: one square contour 0..3 plus phantom points 4..7 (capacity 16).
    glyphStore.make(glyph, 16, 1);
    glyphStore.ends[0] = 3;
    const int32_t xs[] = {0, 640, 640, 0, 0, 704}, ys[] = {0, 0, 640, 640, 0, 0};
    for (int i = 0; i < 6; ++i) {
      glyphStore.cx[i] = glyphStore.ox[i] = xs[i];
      glyphStore.cy[i] = glyphStore.oy[i] = ys[i];
      glyphStore.ux[i] = xs[i] * 32;  // 12 ppem at 2048 units: 32 units a sixty-fourth... scaled below
      glyphStore.uy[i] = ys[i] * 32;
    }
    setSize(12 << 16, 12 << 16);
    options.storageCount = maxp.maxStorage;
  }

  void setSize(int32_t xPpem, int32_t yPpem) {
    FixedTransform m{{{xPpem / 12, 0, 0}, {0, yPpem / 12, 0}, {0, 0, 0x10000}}};
    int32_t out = 0;
    setupSize(global, false, m, 2048, 12 << 16, 72, 72, &out);
    // Unscaled coordinates in FUnits for this size: 2048 units per em over ppem pixels of 64.
    for (size_t i = 0; i < glyphStore.ux.size(); ++i) {
      glyphStore.ux[i] = glyphStore.ox[i] * 2048 / (64 * 12);
      glyphStore.uy[i] = glyphStore.oy[i] * 2048 / (64 * 12);
    }
  }

  int32_t compensationInput = 93194;
  void init(const std::string& fontProgram = "", const std::string& controlProgram = "", int32_t s = 93194) {
    compensationInput = s;
    fpgm = assemble(fontProgram);
    prep = assemble(controlProgram);
    TtHintAreas areas{stack.data(),     storage.data(), cvt.data(), static_cast<uint32_t>(cvt.size()),
                      functions.data(), idefs.data()};
    initHintGlobals(global, maxp, areas, fpgm.data(), static_cast<uint32_t>(fpgm.size()), prep.data(),
                    static_cast<uint32_t>(prep.size()));
    initGraphicsDefaults(global, s);
  }

  TtError runFont() { return runFontProgram(twilight, glyph, global, options); }
  TtError runPrep() { return runControlValueProgram(twilight, glyph, global, options); }
  // fpgm, the size's defaults and prep first (both programs must succeed), then the glyph program.
  TtError runAll(const std::string& glyphProgram, TtScanResult* scan = nullptr) {
    const TtError f = runFont();
    if (f) return f;
    initGraphicsDefaults(global, compensationInput);
    const TtError p = runPrep();
    if (p) return p;
    return runGlyph(glyphProgram, scan);
  }
  std::vector<uint8_t> glyphBytes;
  TtError runGlyph(const std::string& program, TtScanResult* scan = nullptr) {
    glyphBytes = assemble(program);
    return runGlyphProgram(twilight, glyph, glyphBytes.data(), glyphBytes.data() + glyphBytes.size(), global,
                           options, scan);
  }
  std::vector<int32_t> stackNow() const {
    return std::vector<int32_t>(stack.begin(), stack.begin() + global.lastStackDepth);
  }
};

}  // namespace tttest
