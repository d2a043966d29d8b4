// GlowFilter: the glow.
// Its properties are native (their setters validate and clamp); the constructor assigns its
// arguments through them in a fixed order and clone passes what the getters read to a new GlowFilter.
package vexil.filters {
    [native(cls="GlowFilterClass", instance="GlowFilterObject")]
    public final class GlowFilter extends BitmapFilter {
        public function GlowFilter(color:uint = 16711680, alpha:Number = 1.0, blurX:Number = 6.0, blurY:Number = 6.0, strength:Number = 2, quality:int = 1, inner:Boolean = false, knockout:Boolean = false)
            = assign_ctor(color, alpha, blurX, blurY, quality, strength, inner, knockout);
        public native function get color():uint;
        public native function set color(value:uint):void;
        public native function get alpha():Number;
        public native function set alpha(value:Number):void;
        public native function get blurX():Number;
        public native function set blurX(value:Number):void;
        public native function get blurY():Number;
        public native function set blurY(value:Number):void;
        public native function get inner():Boolean;
        public native function set inner(value:Boolean):void;
        public native function get knockout():Boolean;
        public native function set knockout(value:Boolean):void;
        public native function get quality():int;
        public native function set quality(value:int):void;
        public native function get strength():Number;
        public native function set strength(value:Number):void;
        override public function clone():BitmapFilter = event_clone(GlowFilter, get color, get alpha, get blurX, get blurY, get strength, get quality, get inner, get knockout);
    }
}
