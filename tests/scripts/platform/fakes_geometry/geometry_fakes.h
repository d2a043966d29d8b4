// Fakes of the natives the geometry classes' script constructors and Vector3D.angleBetween call (the real
// natives are not written yet): Transform's ctor with its null check, Matrix3D's ctor keeping 16 numbers
// as the raw data or the identity, PerspectiveProjection's ctor, and the compatibility query watson.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {
class ScriptObject;
}

namespace scripts_platform::fakes {

// The answer of watson (true until set); the last value it was asked about, 0 before the first call.
void setWatsonAnswer(bool answer);
int32_t lastWatsonQuery();

// The raw data that Matrix3D's ctor gave matrix (column-major 4x4); false for an object it never saw.
bool matrix3DRawData(korvex::ScriptObject* matrix, std::array<double, 16>* out);
// How many projections PerspectiveProjection's ctor set up, and how many transforms Transform's ctor bound.
int perspectiveProjectionsMade();
int transformsBound();

// Forgets every object seen and restores the defaults; call inside the player's entry.
void resetGeometryFakes();

}  // namespace scripts_platform::fakes
