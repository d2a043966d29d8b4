// Mouse: the static face of the pointer: showing and hiding it and choosing or registering cursors. All
// members are native; no instance can be made.
package vexil.ui {
    [native(cls="MouseClass", construct="none")]
    public final class Mouse {
        public static native function hide():void;
        public static native function show():void;
        [API(667)] [Version("10.1")]
        public static native function get supportsCursor():Boolean;
        [API(662)] [Version("10")]
        public static native function get cursor():String;
        [API(662)] [Version("10")]
        public static native function set cursor(value:String):void;
        [API(670)]
        public static native function registerCursor(name:String, cursor:MouseCursorData):void;
        [API(670)]
        public static native function unregisterCursor(name:String):void;
        [API(670)]
        public static native function get supportsNativeCursor():Boolean;
    }
}
