// Video: a display object showing the pictures of an attached stream or camera; the constructor hands
// the size to the native ctor.
package vexil.media {
    import vexil.display.DisplayObject;
    import vexil.net.NetStream;

    [native(cls="VideoClass", instance="VideoObject")]
    [index(487)]
    public class Video extends DisplayObject {
        public function Video(width:int = 320, height:int = 240);
        private native function ctor(width:int, height:int):void;
        public native function get deblocking():int;
        public native function set deblocking(value:int):void;
        public native function get smoothing():Boolean;
        public native function set smoothing(value:Boolean):void;
        public native function get videoWidth():int;
        public native function get videoHeight():int;
        public native function clear():void;
        public native function attachNetStream(netStream:NetStream):void;
        public native function attachCamera(camera:Camera):void;
    }
}
