// Arbitrary bytes as a legacy button definition and its sound record: the states are shown (records read),
// every transition runs its actions (condition records walked, sounds looked up), and a pointer sequence
// drives the tracker. The first byte chooses the tag (bit 0: DefineButton2), the movie's version (bits 1-4)
// and menu tracking (bit 5); the dictionary holds a shape (id 1) and a sound (id 2).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/movie/node/button_states.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "tests/support/movie_test_env.h"

namespace {

struct World {
  tarro::testing::RecordingHost movieHost;
  tarro::testing::MovieTestEnv env;
  coreplayer::NodeHost nodeHost{env.gc()};
};

// Checks that every queued block lies inside the definition.
class CheckingHost : public coreplayer::ButtonHost {
 public:
  void queueButtonActions(coreplayer::SObject*, int32_t position, int32_t length) override {
    if (position < 1 || length < 0 || int64_t{position} + length > end) __builtin_trap();
  }
  int64_t end = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size < 1 || size > 65536) return 0;
  coreplayer::ScriptPlayer* movie = world->env.movie(&world->movieHost);
  coreplayer::CharacterDef* shape = movie->createCharacter(1);
  shape->init(movie, 1, coreplayer::kShapeChar, 2);
  coreplayer::CharacterDef* sound = movie->createCharacter(2);
  sound->init(movie, 2, coreplayer::kSoundChar, 14);
  movie->swfVersion = 4 + ((data[0] >> 1) & 15);
  std::vector<uint8_t> bytes(data, data + size);  // byte 0 stands in for the position 0 of no data
  coreplayer::CharacterDef button;
  button.init(movie, 3, coreplayer::kButtonChar, (data[0] & 1) ? 34 : 7);
  coreplayer::SwfDataRef::create(&button.heldData, bytes.data(), static_cast<int32_t>(bytes.size()));
  button.filePosition = 1;
  button.dataLength = static_cast<int32_t>(size - 1);
  button.kindData.button.flags = (data[0] >> 5) & 1;
  button.kindData.button.sounds = {1, static_cast<int32_t>(size - 1)};
  coreplayer::SObject* node = coreplayer::SObject::create(world->env.gc());
  node->setCharacter(&button);

  CheckingHost host;
  host.end = static_cast<int64_t>(size);
  for (int32_t state = 0; state <= 4; state++) coreplayer::setButtonState(&host, node, state, true);
  coreplayer::ButtonTracker tracker;
  for (int32_t type = 0; type < 9; type++) tracker.runButtonActions(&host, node, type);
  const uint32_t pressed[] = {0, 1, 1, 0, 1, 0};
  coreplayer::SObject* targets[] = {node, node, nullptr, nullptr, node, node};
  for (int i = 0; i < 6; i++) tracker.trackButton(&host, targets[i], pressed[i], i & 1);

  node->destroy();
  button.destroy();
  world->env.destroy(movie);
  return 0;
}
