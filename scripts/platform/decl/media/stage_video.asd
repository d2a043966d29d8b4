// StageVideo: a video plane behind the stage, made by the stage; every member but the constructor is
// native.
package vexil.media {
    import vexil.events.EventDispatcher;
    import vexil.geom.Point;
    import vexil.geom.Rectangle;
    import vexil.net.NetStream;

    [native(cls="StageVideoClass", instance="StageVideoObject", construct="native")]
    [index(434)]
    [API(667)]
    [Event(name="renderState", type="vexil.events.StageVideoEvent")]
    public class StageVideo extends EventDispatcher {
        public native function attachNetStream(netStream:NetStream):void;
        [API(682)]
        public native function attachCamera(theCamera:Camera):void;
        public native function get viewPort():Rectangle;
        public native function set viewPort(rect:Rectangle):void;
        public native function get pan():Point;
        public native function set pan(point:Point):void;
        public native function get zoom():Point;
        public native function set zoom(point:Point):void;
        public native function get depth():int;
        public native function set depth(depth:int):void;
        public native function get videoWidth():int;
        public native function get videoHeight():int;
        public native function get colorSpaces():Vector.<String>;
    }
}
