// ColorMatrixFilter: the 4x5 colour matrix transformation.
// Its properties are native (their setters validate and clamp); the constructor assigns its
// arguments through them in a fixed order (a null array is left out) and clone
// passes what the getters read to a new ColorMatrixFilter.
package vexil.filters {
    [native(cls="ColorMatrixFilterClass", instance="ColorMatrixFilterObject")]
    public final class ColorMatrixFilter extends BitmapFilter {
        public function ColorMatrixFilter(matrix:Array = null)
            = assign_ctor(if matrix);
        public native function get matrix():Array;
        public native function set matrix(value:Array):void;
        override public function clone():BitmapFilter = event_clone(ColorMatrixFilter, get matrix);
    }
}
