// MultitouchInputMode: how touch input reaches scripts (not at all, as gestures or as touch points).
package vexil.ui {
    [Version("10.1")]
    public final class MultitouchInputMode {
        public static const NONE:String = "none";
        public static const GESTURE:String = "gesture";
        public static const TOUCH_POINT:String = "touchPoint";
    }
}
