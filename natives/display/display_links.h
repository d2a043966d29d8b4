// What the display natives share about a node's place: its script object, the root of the display list
// that shows it, the root of its movie and its stage (the getters `root` and `stage`).
#pragma once

namespace korvex {
class ScriptObject;
}  // namespace korvex

namespace coreplayer {

class DisplayObject;
class ScriptPlayer;
class SObject;
class StageObject;

// The node's bound script object (null for none or a null node).
korvex::ScriptObject* scriptObjectOf(const SObject* node);
// The movie whose timeline shows the node (its own or the nearest timeline above it); null for none.
ScriptPlayer* movieOf(SObject* node);
// The root node of the display list that shows the node; null while it is not displayed.
SObject* windowRootOf(const SObject* node);
// The first node from the object's own upward that roots a movie (or loaded image content), as its display
// object; null when there is none.
DisplayObject* rootObjectOf(DisplayObject* object);
// The stage of the object's display list when the stage's node is on the object's parent chain.
StageObject* stageObjectOf(DisplayObject* object);

}  // namespace coreplayer
