// GradientGlowFilter: the glow coloured by a gradient.
// Its properties are native (their setters validate and clamp); the constructor assigns its
// arguments through them in a fixed order (a null array is left out) and clone
// passes what the getters read to a new GradientGlowFilter.
package vexil.filters {
    [native(cls="GradientGlowFilterClass", instance="GradientGlowFilterObject")]
    public final class GradientGlowFilter extends BitmapFilter {
        public function GradientGlowFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null, alphas:Array = null, ratios:Array = null, blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1, quality:int = 1, type:String = "inner", knockout:Boolean = false)
            = assign_ctor(distance, angle, if colors, if alphas, if ratios, blurX, blurY, quality, strength, type, knockout);
        public native function get angle():Number;
        public native function set angle(value:Number):void;
        public native function get alphas():Array;
        public native function set alphas(value:Array):void;
        public native function get blurX():Number;
        public native function set blurX(value:Number):void;
        public native function get blurY():Number;
        public native function set blurY(value:Number):void;
        public native function get colors():Array;
        public native function set colors(value:Array):void;
        public native function get distance():Number;
        public native function set distance(value:Number):void;
        public native function get knockout():Boolean;
        public native function set knockout(value:Boolean):void;
        public native function get quality():int;
        public native function set quality(value:int):void;
        public native function get ratios():Array;
        public native function set ratios(value:Array):void;
        public native function get strength():Number;
        public native function set strength(value:Number):void;
        public native function get type():String;
        public native function set type(value:String):void;
        override public function clone():BitmapFilter = event_clone(GradientGlowFilter, get distance, get angle, get colors, get alphas, get ratios, get blurX, get blurY, get strength, get quality, get type, get knockout);
    }
}
