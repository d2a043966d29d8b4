// The standard headers that most of the tree includes, parsed once per build tree instead of once per
// compiled batch (cmake/tarro.cmake, TARRO_PCH). Only headers whose meaning no macro of ours changes belong
// here.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
