// SystemIdleMode: whether the device may dim and lock its screen while the application runs.
package vexil.desktop {
    public final class SystemIdleMode {
        public static const NORMAL:String = "normal";
        public static const KEEP_AWAKE:String = "keepAwake";
    }
}
