// Fakes of the natives the geometry classes' script constructors call (the real
// natives are not written yet): Transform's ctor with its null check, Matrix3D's ctor keeping 16 numbers
// as the raw data or the identity, and PerspectiveProjection's ctor.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {
class ScriptObject;
}

namespace scripts_platform::fakes {

// The raw data that Matrix3D's ctor gave matrix (column-major 4x4); false for an object it never saw.
bool matrix3DRawData(korvex::ScriptObject* matrix, std::array<double, 16>* out);
// How many projections PerspectiveProjection's ctor set up, and how many transforms Transform's ctor bound.
int perspectiveProjectionsMade();
int transformsBound();

// Forgets every object seen and restores the defaults; call inside the player's entry.
void resetGeometryFakes();

}  // namespace scripts_platform::fakes
