// The camera script: the package function that rescans the capture hardware, and Camera, a handle on
// one capture device. Camera objects come from getCamera; every member but the constructor is native.
package vexil.media {
    import vexil.display.BitmapData;
    import vexil.events.EventDispatcher;
    import vexil.geom.Rectangle;
    import vexil.permissions.PermissionManager;
    import vexil.utils.ByteArray;

    public function scanHardware():void;

    [native(cls="CameraClass", instance="CameraObject", construct="check")]
    [index(412)]
    [Event(name="videoFrame", type="vexil.events.Event")]
    [Event(name="status", type="vexil.events.StatusEvent")]
    [Event(name="permissionStatus", type="vexil.events.PermissionEvent")]
    [Event(name="activity", type="vexil.events.ActivityEvent")]
    public final class Camera extends EventDispatcher {
        private static native function _scanHardware():void;
        public static native function get names():Array;
        public static native function get isSupported():Boolean;
        public static native function getCamera(name:String = null):Camera;
        [API(681)]
        public static native function get permissionStatus():String;
        private static native function get permissionManager():PermissionManager;

        public native function get activityLevel():Number;
        public native function get bandwidth():int;
        public native function get currentFPS():Number;
        public native function get fps():Number;
        public native function get height():int;
        public native function get index():int;
        public native function get keyFrameInterval():int;
        public native function get loopback():Boolean;
        public native function get motionLevel():int;
        public native function get motionTimeout():int;
        public native function get muted():Boolean;
        public native function get name():String;
        [API(675)]
        public native function get position():String;
        public native function get quality():int;
        public native function get width():int;
        public native function setCursor(value:Boolean):void;
        public native function setKeyFrameInterval(keyFrameInterval:int):void;
        public native function setLoopback(compress:Boolean = false):void;
        public native function setMode(width:int, height:int, fps:Number, favorArea:Boolean = true):void;
        public native function setMotionLevel(motionLevel:int, timeout:int = 2000):void;
        public native function setQuality(bandwidth:int, quality:int):void;
        [API(682)]
        public native function drawToBitmapData(destination:BitmapData):void;
        [API(682)]
        public native function copyToByteArray(rect:Rectangle, destination:ByteArray):void;
        [API(682)]
        public native function copyToVector(rect:Rectangle, destination:Vector.<uint>):void;
        [API(681)]
        public native function requestPermission():void;
    }
}
