// ScreenMouseEvent: mouse input in screen coordinates, such as on a system tray icon. Its event types
// are those of MouseEvent.
package vexil.events {
    [API(661)]
    public class ScreenMouseEvent extends MouseEvent {
        public static const CLICK:String = "click";
        public static const MOUSE_DOWN:String = "mouseDown";
        public static const MOUSE_UP:String = "mouseUp";
        public static const RIGHT_CLICK:String = "rightClick";
        public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
        public static const RIGHT_MOUSE_UP:String = "rightMouseUp";

        // The constants again, from MouseEvent's of the same names.
        static function $cinit():void;

        private var m_screenX:Number;
        private var m_screenY:Number;

        public function ScreenMouseEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, screenX:Number = undefined, screenY:Number = undefined, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, buttonDown:Boolean = false, commandKey:Boolean = false, controlKey:Boolean = false);
        public function get screenX():Number = field_get(m_screenX);
        public function get screenY():Number = field_get(m_screenY);
        override public function clone():Event
            = event_clone(ScreenMouseEvent, get type, get bubbles, get cancelable, get screenX, get screenY,
                get ctrlKey, get altKey, get shiftKey, get buttonDown, get commandKey, get controlKey);
        override public function toString():String
            = event_toString("ScreenMouseEvent", "type", "bubbles", "cancelable", "screenX", "screenY", "ctrlKey",
                "altKey", "shiftKey", "buttonDown", "commandKey", "controlKey");
    }
}
