// Arbitrary bytes as the data of a shape or morph shape character (after its id and bounds), built into a
// node's edges and colour records as drawing and hit tests build them. Byte 0 chooses the tag (bits 0-1:
// DefineShape, 2, 3 or 4; with bit 2 a morph shape, DefineMorphShape2 when bit 0 is set), float matrices
// (bit 3), a clip layer (bit 4), an outline-only build (bit 5) and the movie's version (bits 6-7: 6 to 9);
// byte 1 is the morph ratio's high byte. The node is built twice (the second build keeps the first's
// records) and then once more after its records were released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/node_world.h"
#include "player/movie/node/render_state.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/movie_test_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  static auto* world = new tarro::fuzzing::NodeWorld;
  if (size < 2 || size > 1 << 16) return 0;
  const uint8_t options = data[0];
  ScriptPlayer* movie = world->env.movie(&world->movieHost);
  movie->swfVersion = 6 + (options >> 6);
  const bool morph = options & 0x04;
  const uint16_t shapeTags[] = {2, 22, 32, 83};
  const uint16_t tag = morph ? (options & 1 ? 84 : 46) : shapeTags[options & 3];

  // Byte 1 stands in for the position 0 of no data.
  std::vector<uint8_t> bytes(data + 1, data + size);
  CharacterDef* def = movie->createCharacter(1);
  def->init(movie, 1, morph ? kMorphShapeChar : kShapeChar, tag);
  SwfDataRef::create(&def->heldData, bytes.data(), static_cast<int32_t>(bytes.size()));
  def->filePosition = 1;
  def->dataLength = static_cast<int32_t>(bytes.size() - 1);

  SObject* node = SObject::create(world->env.gc());
  node->setCharacter(def);
  if (morph) node->setRatio(static_cast<uint16_t>(data[1] << 8));
  if (options & 0x10) node->setClipDepth(5);
  RenderState state;
  state.matrix = MATRIX::identity(options & 0x08);
  const int flags = options & 0x20 ? SObject::kEdgesOnly : 0;
  for (int pass = 0; pass < 2; pass++) node->buildRenderObjects(state, nullptr, flags, 0);
  node->releaseRenderObjects();
  node->buildRenderObjects(state, nullptr, flags, 0);
  node->destroy();
  world->env.destroy(movie);
  return 0;
}
