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

        public function NativeWindowBoundsEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, beforeBounds:Rectangle = null, afterBounds:Rectangle = null)
            = event_ctor(super(type, bubbles, cancelable), m_beforeBounds = beforeBounds,
                m_afterBounds = afterBounds);
        public function get beforeBounds():Rectangle = field_get(m_beforeBounds);
        public function get afterBounds():Rectangle = field_get(m_afterBounds);
        override public function clone():Event
            = event_clone(NativeWindowBoundsEvent, get type, get bubbles, get cancelable, m_beforeBounds,
                m_afterBounds);
        override public function toString():String
            = event_toString("NativeWindowBoundsEvent", "type", "bubbles", "cancelable", "beforeBounds",
                "afterBounds");
    }
}
