// Multitouch: the static face of touch input: the input mode and what the device supports. All members
// are native; no instance can be made.
package vexil.ui {
    [native(cls="MultitouchClass", construct="none")]
    [Version("10.1")]
    public final class Multitouch {
        public static native function get inputMode():String;
        public static native function set inputMode(value:String):void;
        public static native function get supportsTouchEvents():Boolean;
        public static native function get supportsGestureEvents():Boolean;
        public static native function get supportedGestures():Vector.<String>;
        public static native function get maxTouchPoints():int;
        [API(675)]
        public static native function get mapTouchToMouse():Boolean;
        [API(675)]
        public static native function set mapTouchToMouse(value:Boolean):void;
    }
}
