// A mode of a display device.
package vexil.display {
    [native(cls="ScreenModeClass", instance="ScreenModeObject", construct="native")]
    [API(733)]
    public class ScreenMode {
        public native function get width():int;
        public native function get height():int;
        public native function get refreshRate():int;
        public native function get colorDepth():int;
    }
}
