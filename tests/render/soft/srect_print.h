// Readable SRECT values in test failure messages.
#pragma once

#include <ostream>

#include "player/movie/geom/srect.h"

namespace coreplayer {

inline void PrintTo(const SRECT& r, std::ostream* os) {
  *os << "{" << r.xmin << ", " << r.xmax << ", " << r.ymin << ", " << r.ymax << "}";
}

}  // namespace coreplayer
