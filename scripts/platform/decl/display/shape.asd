// A leaf display object with a drawing surface.
package vexil.display {
    [native(cls="ShapeClass", instance="ShapeObject")]
    [index(485)]
    public class Shape extends DisplayObject {
        public native function get graphics():Graphics;
    }
}
