// Arbitrary bytes as the records of a legacy button definition, measured as the button's stage bounds in
// both modes. The first byte chooses the definition's tag (bit 0: DefineButton2) and its movie's version
// (bits 1-4); the dictionary holds two shapes (ids 1 and 2) for records to name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/node_world.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/movie_test_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* world = new tarro::fuzzing::NodeWorld;
  if (size < 1) return 0;
  // A movie per input, so that its dictionary is freed with it.
  coreplayer::ScriptPlayer* movie = world->env.movie(&world->movieHost);
  for (uint16_t id = 1; id <= 2; id++) {
    coreplayer::CharacterDef* shape = movie->createCharacter(id);
    shape->init(movie, id, coreplayer::kShapeChar, 2);
    shape->bounds = shape->renderBounds = {0, 200 * id, 0, 100 * id};
  }
  movie->swfVersion = 4 + ((data[0] >> 1) & 15);
  std::vector<uint8_t> bytes(data, data + size);  // byte 0 stands in for the position 0 of no data
  coreplayer::CharacterDef button;
  button.init(movie, 3, coreplayer::kButtonChar, (data[0] & 1) ? 34 : 7);
  coreplayer::SwfDataRef::create(&button.heldData, bytes.data(), static_cast<int32_t>(bytes.size()));
  button.filePosition = 1;
  button.dataLength = static_cast<int32_t>(size - 1);
  coreplayer::SObject* node = coreplayer::SObject::create(world->env.gc());
  node->setCharacter(&button);
  coreplayer::SRECT out;
  node->stageBounds(&out, 0);
  node->stageBounds(&out, 1);
  node->destroy();
  button.destroy();
  world->env.destroy(movie);
  return 0;
}
