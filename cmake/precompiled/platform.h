// The platform library's generated native declarations and the native class types they name (which bring in
// most of the player), for the platform library and the natives libraries: parsed once per build tree instead
// of once per compiled batch, where they were the larger part of each batch's time (cmake/tarro.cmake,
// tarro_platform_pch_in). Made after the script libraries' generation, which its target waits for.
#pragma once

#include "library.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
