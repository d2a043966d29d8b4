// The world of the fuzz targets that build display-list nodes over movie characters: a movie environment
// and the node host its nodes find through the collector. Made once per process and never torn down.
#pragma once

#include "player/movie/node/node_host.h"
#include "tests/support/movie_test_env.h"

namespace tarro::fuzzing {

struct NodeWorld {
  tarro::testing::RecordingHost movieHost;
  tarro::testing::MovieTestEnv env;
  coreplayer::NodeHost nodeHost{env.gc()};
};

}  // namespace tarro::fuzzing
