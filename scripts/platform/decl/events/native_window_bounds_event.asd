// NativeWindowBoundsEvent: a window moving or resizing, with its bounds before and after.
package vexil.events {
    import vexil.geom.Rectangle;

    [API(661)]
    public class NativeWindowBoundsEvent extends Event {
        public static const MOVING:String = "moving";
        public static const MOVE:String = "move";
        public static const RESIZING:String = "resizing";
        public static const RESIZE:String = "resize";

        private var m_beforeBounds:Rectangle;
        private var m_afterBounds:Rectangle;

        public function NativeWindowBoundsEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, beforeBounds:Rectangle = null, afterBounds:Rectangle = null);
        public function get beforeBounds():Rectangle;
        public function get afterBounds():Rectangle;
        override public function clone():Event;
        override public function toString():String;
    }
}
