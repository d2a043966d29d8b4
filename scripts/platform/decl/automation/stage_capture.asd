// StageCapture: captures the stage's pixels, announcing each capture with a StageCaptureEvent.
package vexil.automation {
    import vexil.display.BitmapData;
    import vexil.events.EventDispatcher;
    import vexil.geom.Rectangle;

    [native(cls="StageCaptureClass", instance="StageCaptureObject")]
    [ExcludeClass]
    public class StageCapture extends EventDispatcher {
        public static const CURRENT:String = "current";
        public static const NEXT:String = "next";
        public static const MULTIPLE:String = "multiple";
        public static const RASTER:String = "raster";
        public static const STAGE:String = "stage";
        public static const SCREEN:String = "screen";

        public native function capture(type:String):void;
        public native function cancel():void;
        public native function captureBitmapData():BitmapData;
        public native function get fileNameBase():String;
        public native function set fileNameBase(value:String):void;
        public native function get clipRect():Rectangle;
        public native function set clipRect(value:Rectangle):void;
        public native function get captureSource():String;
        public native function set captureSource(value:String):void;
        public native function get capturePTS():Number;
        public native function set capturePTS(value:Number):void;
    }
}
