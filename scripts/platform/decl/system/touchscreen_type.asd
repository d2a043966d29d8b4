// The kinds of touch screen the device reports.
package vexil.system {
    [Version("10.1")]
    public final class TouchscreenType {
        public static const FINGER:String = "finger";
        public static const STYLUS:String = "stylus";
        public static const NONE:String = "none";
    }
}
