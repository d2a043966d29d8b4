// DisplacementMapFilter: the displacement of pixels by the channels of a map bitmap.
// Its properties are native (their setters validate and clamp); the constructor assigns its
// arguments through them in a fixed order (a null map bitmap or map point is left out) and clone
// passes what the getters read to a new DisplacementMapFilter.
package vexil.filters {
    import vexil.display.BitmapData;
    import vexil.geom.Point;

    [native(cls="DisplacementMapFilterClass", instance="DisplacementMapFilterObject")]
    public final class DisplacementMapFilter extends BitmapFilter {
        public function DisplacementMapFilter(mapBitmap:BitmapData = null, mapPoint:Point = null, componentX:uint = 0, componentY:uint = 0, scaleX:Number = 0.0, scaleY:Number = 0.0, mode:String = "wrap", color:uint = 0, alpha:Number = 0.0)
            = assign_ctor(if mapBitmap, if mapPoint, componentX, componentY, scaleX, scaleY, mode, color, alpha);
        public native function get mapBitmap():BitmapData;
        public native function set mapBitmap(value:BitmapData):void;
        public native function get mapPoint():Point;
        public native function set mapPoint(value:Point):void;
        public native function get componentX():uint;
        public native function set componentX(value:uint):void;
        public native function get componentY():uint;
        public native function set componentY(value:uint):void;
        public native function get scaleX():Number;
        public native function set scaleX(value:Number):void;
        public native function get scaleY():Number;
        public native function set scaleY(value:Number):void;
        public native function get mode():String;
        public native function set mode(value:String):void;
        public native function get color():uint;
        public native function set color(value:uint):void;
        public native function get alpha():Number;
        public native function set alpha(value:Number):void;
        override public function clone():BitmapFilter = event_clone(DisplacementMapFilter, get mapBitmap, get mapPoint, get componentX, get componentY, get scaleX, get scaleY, get mode, get color, get alpha);
    }
}
