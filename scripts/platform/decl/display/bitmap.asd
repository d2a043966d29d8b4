// A leaf display object that shows bitmap data; the constructor hands its arguments to the native ctor.
package vexil.display {
    [native(cls="BitmapClass", instance="BitmapObject")]
    [index(483)]
    public class Bitmap extends DisplayObject {
        public function Bitmap(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false) = shell_ctor(ctor);

        private native function ctor(bitmapData:BitmapData, pixelSnapping:String, smoothing:Boolean):void;
        public native function get pixelSnapping():String;
        public native function set pixelSnapping(value:String):void;
        public native function get smoothing():Boolean;
        public native function set smoothing(value:Boolean):void;
        public native function get bitmapData():BitmapData;
        public native function set bitmapData(value:BitmapData):void;
    }
}
