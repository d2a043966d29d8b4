// StaticText's native: the characters of the node's text records, lines separated by U+000A in content of
// version 10 and later (not separated before).
#include <climits>
#include <string>

#include "natives/display/leaf_objects.h"
#include "player/movie/node/sobject.h"
#include "player/movie/text/static_text_read.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"

namespace scripts_platform::natives {

korvex::String* StaticText_get_text(coreplayer::StaticTextObject* self) {
  constexpr uint32_t kFirstVersionSeparatingLines = 10;
  coreplayer::SObject* node = self->node();
  coreplayer::CharacterDef* character = node ? node->character() : nullptr;
  if (!character) return nullptr;
  const bool separated =
      character->owner && character->owner->getSwfVersion() >= kFirstVersionSeparatingLines;
  std::u16string text;
  if (!coreplayer::getStaticText(node, 0, INT_MAX, separated ? u"\n" : nullptr, &text, nullptr))
    return nullptr;
  return self->core()->newStringUTF16(text.data(), int32_t(text.size()));
}

}  // namespace scripts_platform::natives
