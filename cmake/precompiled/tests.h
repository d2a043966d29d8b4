// The test programs' common headers: the standard ones of the libraries and the test framework, parsed once
// per build tree (cmake/tarro.cmake, TARRO_PCH).
#pragma once

#include "library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
