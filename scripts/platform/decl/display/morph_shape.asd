// A shape that morphs between two timeline shapes; only the player creates it while it builds the timeline.
package vexil.display {
    [native(cls="MorphShapeClass", instance="MorphShapeObject", construct="restricted-check")]
    [index(484)]
    public final class MorphShape extends DisplayObject {
    }
}
