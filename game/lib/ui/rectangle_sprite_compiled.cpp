// The rectangle sprite: the sprite base, its position, then one transparent rectangle or a
// column of numbered stripes as its children.
#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::MethodFrame;

namespace {

// A new shape at y whose graphics hold one filled rectangle (0, 0, width, height), added to the sprite.
void addFilledShape(MethodFrame* frame, Atom sprite, double fillColor, double alpha, int32_t y, int32_t width,
                    int32_t height) {
  Atom shape = kit::construct(frame, kit::global(frame, ids::kName_vexil_display_Shape), {});
  if (y != 0) kit::set(frame, shape, ids::kName_y, korvex::intToAtom(y));
  Atom graphics = kit::get(frame, shape, ids::kName_graphics);
  kit::call(frame, graphics, ids::kName_beginFill,
            {kit::numberAtom(frame, fillColor), kit::numberAtom(frame, alpha)});
  kit::call(
      frame, graphics, ids::kName_drawRect,
      {korvex::intToAtom(0), korvex::intToAtom(0), korvex::intToAtom(width), korvex::intToAtom(height)});
  kit::call(frame, graphics, ids::kName_endFill, {});
  kit::call(frame, sprite, ids::kName_addChild, {shape});
}

}  // namespace

void RectangleSprite_construct(korvex::SpriteObject* self, uint32_t color, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t stripeHeight, korvex::MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom sprite = reinterpret_cast<korvex::ScriptObject*>(self)->toAtom();
  scripts_core::constructBase(env, sprite);
  kit::set(&frame, sprite, ids::kName_x, korvex::intToAtom(x));
  kit::set(&frame, sprite, ids::kName_y, korvex::intToAtom(y));
  if (stripeHeight < 1) {
    addFilledShape(&frame, sprite, static_cast<double>(color), 0, 0, width, height);
    return;
  }
  const int32_t count = kit::toInt(static_cast<double>(height) / stripeHeight);
  if (count == 0) return;
  const int32_t h = kit::toInt(static_cast<double>(height) / count);
  for (int32_t i = 0; i < count; ++i) {
    // color << (i % 2): the script's shift gives an int.
    const int32_t shifted = static_cast<int32_t>(color << (i % 2));
    addFilledShape(&frame, sprite, static_cast<double>(shifted), 1, h * i, width, h);
    Atom label = kit::construct(&frame, kit::global(&frame, ids::kName_vexil_text_TextField), {});
    kit::set(&frame, label, ids::kName_textColor, kit::numberAtom(&frame, 0xFFFFFF));
    kit::set(&frame, label, ids::kName_y, korvex::intToAtom(h * i));
    kit::set(&frame, label, ids::kName_height, korvex::intToAtom(h - 1));
    kit::set(&frame, label, ids::kName_text, korvex::aotToString(&frame, korvex::intToAtom(i))->toAtom());
    kit::call(&frame, sprite, ids::kName_addChild, {label});
  }
}

}  // namespace game_block::compiled
