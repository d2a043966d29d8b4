// MouseCursorData: the bitmaps, hot spot and frame rate of a custom cursor, held by the native object.
package vexil.ui {
    import vexil.display.BitmapData;
    import vexil.geom.Point;

    [native(cls="MouseCursorDataClass", instance="MouseCursorDataObject")]
    [API(670)]
    public final class MouseCursorData {
        public native function get data():Vector.<BitmapData>;
        public native function set data(data:Vector.<BitmapData>):void;
        public native function get hotSpot():Point;
        public native function set hotSpot(value:Point):void;
        public native function get frameRate():Number;
        public native function set frameRate(value:Number):void;
    }
}
