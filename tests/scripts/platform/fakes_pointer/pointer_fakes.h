// Fakes of MouseEvent's and KeyboardEvent's natives (the touch and gesture events' are the event natives'
// own) for the tests and benchmarks of their compiled members: the key accessors (each stores and answers
// its value unchanged), the local and movement coordinates, and the stage coordinates
// from the event's target, whose transformation a test sets (identity by default). A target that a test
// gives a transformation stands in for an interactive display object.
#pragma once

namespace korvex {
class ScriptObject;
}

namespace scripts_platform::fakes {

// The transformation (a, b, c, d, tx, ty; tx and ty in twips) from target's coordinates to the stage's;
// target counts as an interactive display object from now on.
void setStageTransform(korvex::ScriptObject* target, double a, double b, double c, double d, double tx,
                       double ty);

// Drops the state of every pointer and keyboard event and every transformation. Call inside the player's
// entry, before the core that made the objects goes away.
void resetPointerFakes();

}  // namespace scripts_platform::fakes
