// DropShadowFilter: the drop shadow.
// Its properties are native (their setters validate and clamp); the constructor assigns its
// arguments through them in a fixed order and clone passes what the getters read to a new DropShadowFilter.
package vexil.filters {
    [native(cls="DropShadowFilterClass", instance="DropShadowFilterObject")]
    public final class DropShadowFilter extends BitmapFilter {
        public function DropShadowFilter(distance:Number = 4.0, angle:Number = 45, color:uint = 0, alpha:Number = 1.0, blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1.0, quality:int = 1, inner:Boolean = false, knockout:Boolean = false, hideObject:Boolean = false)
            = assign_ctor(distance, angle, color, alpha, blurX, blurY, quality, strength, inner, knockout, hideObject);
        public native function get distance():Number;
        public native function set distance(value:Number):void;
        public native function get angle():Number;
        public native function set angle(value:Number):void;
        public native function get color():uint;
        public native function set color(value:uint):void;
        public native function get alpha():Number;
        public native function set alpha(value:Number):void;
        public native function get blurX():Number;
        public native function set blurX(value:Number):void;
        public native function get blurY():Number;
        public native function set blurY(value:Number):void;
        public native function get hideObject():Boolean;
        public native function set hideObject(value:Boolean):void;
        public native function get inner():Boolean;
        public native function set inner(value:Boolean):void;
        public native function get knockout():Boolean;
        public native function set knockout(value:Boolean):void;
        public native function get quality():int;
        public native function set quality(value:int):void;
        public native function get strength():Number;
        public native function set strength(value:Number):void;
        override public function clone():BitmapFilter = event_clone(DropShadowFilter, get distance, get angle, get color, get alpha, get blurX, get blurY, get strength, get quality, get inner, get knockout, get hideObject);
    }
}
