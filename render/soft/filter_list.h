// The renderer's side of a placement's filter list: the codec the player installs in its tag sink, so that
// placement records carry real filter lists (a `FilterList` of filter cores, see filter_core.h).
#pragma once

#include "player/movie/timeline/movie_host.h"

namespace coreplayer {

// read: a new FilterList from the parser's position (FilterList::readSwf), null when the stream was not
// usable at all; destroy: deletes such a list.
const FilterListCodec& placementFilterListCodec();

}  // namespace coreplayer
