// BlurFilter: the box blur.
// Its properties are native (their setters validate and clamp); the constructor assigns its
// arguments through them in a fixed order and clone passes what the getters read to a new BlurFilter.
package vexil.filters {
    [native(cls="BlurFilterClass", instance="BlurFilterObject")]
    public final class BlurFilter extends BitmapFilter {
        public function BlurFilter(blurX:Number = 4.0, blurY:Number = 4.0, quality:int = 1)
            = assign_ctor(blurX, blurY, quality);
        public native function get blurX():Number;
        public native function set blurX(value:Number):void;
        public native function get blurY():Number;
        public native function set blurY(value:Number):void;
        public native function get quality():int;
        public native function set quality(value:int):void;
        override public function clone():BitmapFilter = event_clone(BlurFilter, get blurX, get blurY, get quality);
    }
}
