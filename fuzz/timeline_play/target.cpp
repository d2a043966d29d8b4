// Arbitrary movie bytes played on a real display list: the main timeline runs forward, jumps back (a
// replay under the frame merge), advances frame by frame and scans for labels. The first input byte picks
// the version rules (content version 5 to 12) and, with its top bit, script VM content; the rest is the
// file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "tests/support/movie_test_env.h"

namespace {

using namespace coreplayer;

class FuzzStage : public tarro::testing::RecordingHost, public PlacementHost {
 public:
  PlacementHost* placement() override { return this; }
  void placeObject(ScriptThread* t, PlaceInfo& info) override {
    info.placed = DisplayList::placeObject(this, t->displayNode, info);
  }
  void modifyObject(ScriptThread* t, PlaceInfo& info) override {
    info.placed = DisplayList::modifyObject(this, t->displayNode, info);
  }
  void removeObjectAtDepth(ScriptThread* t, int depth) override {
    DisplayList::removeObjectAtDepth(this, t->displayNode, depth, nullptr);
  }
  int32_t contentVersion() const override { return version; }
  // Names as integer atoms: nothing for the node's atom barrier to count.
  ScriptAtom internName(const std::string&) override { return 6; }
  ScriptAtom internName(ScriptThread*, const char*) override { return 14; }
  SObject* windowRoot(Window*) override { return stage; }
  uint32_t legacyHandlerMask(ScriptThread*) override { return 0x4; }  // clips wait for their unload
  int32_t version = 6;
  SObject* stage = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: timelines made for one input are finalized by later collections and tell the host.
  static FuzzStage* host = new FuzzStage;
  static tarro::testing::MovieTestEnv* env = new tarro::testing::MovieTestEnv;
  static SObject** stageSlot = [] {
    auto** slot = new SObject*(nullptr);
    new QZgc::GCRoot(env->gc(), slot, sizeof *slot);
    host->setCollector(env->gc());
    return slot;
  }();
  if (size < 1) return 0;
  host->aborting = false;
  host->calls.clear();
  host->placements.clear();
  host->version = 5 + data[0] % 8;
  host->movieLimits.maxMovieBytes = 8 << 20;
  host->maxInstantiations = 20000;
  *stageSlot = host->stage = SObject::create(env->gc());

  std::vector<uint8_t> file(data + 1, data + size);
  ScriptPlayer* movie = env->movie(host);
  movie->actionScript3 = data[0] & 0x80;
  movie->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  movie->actionScript3 = data[0] & 0x80;
  movie->seekFrame(3, false);
  movie->seekFrame(0, true);
  for (int i = 0; i < 6; i++) movie->advanceFrame(1);
  movie->gotoFrameAndStop(1);
  (void)movie->frameLabelAt(2);
  (void)movie->findFrameLabel("_over", 0, false);
  env->destroy(movie);
  host->stage = nullptr;
  *stageSlot = nullptr;
  // The clips' timelines hold references on the movie buffer until they are finalized.
  for (int i = 0; i < 2; i++) {
    env->gc()->collect(false, false);
    env->gc()->finishLazySweep();
  }
  return 0;
}
