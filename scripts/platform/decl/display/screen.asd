// A display device: its bounds, usable bounds, depth and modes; the statics list the devices.
package vexil.display {
    import vexil.events.EventDispatcher;
    import vexil.geom.Rectangle;

    [native(cls="ScreenClass", instance="ScreenObject", construct="native")]
    [index(445)]
    [API(661)]
    public final class Screen extends EventDispatcher {
        public native function get bounds():Rectangle;
        public native function get visibleBounds():Rectangle;
        public native function get colorDepth():int;
        public native function get modes():Array;
        public native function get mode():ScreenMode;
        public native function set mode(value:ScreenMode):void;
        public static native function get screens():Array;
        public static native function get mainScreen():Screen;
        public static native function getScreensForRectangle(rect:Rectangle):Array;
    }
}
