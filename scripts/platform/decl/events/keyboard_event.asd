// KeyboardEvent: a key press or release. The character code and the ctrl, alt, shift and command flags
// live in the native object; the constructor sets every value through its setter.
package vexil.events {
    [native(cls="KeyboardEventClass", instance="KeyboardEventObject")]
    public class KeyboardEvent extends Event {
        public static const KEY_DOWN:String = "keyDown";
        public static const KEY_UP:String = "keyUp";

        private var m_keyLocation:uint;
        private var m_keyCode:uint;
        private var m_controlKey:Boolean;

        public function KeyboardEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, charCode:uint = 0, keyCode:uint = 0, keyLocation:uint = 0, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, controlKey:Boolean = false, commandKey:Boolean = false)
            = event_ctor(super(type, bubbles, cancelable), set charCode = charCode, set keyCode = keyCode,
                set keyLocation = keyLocation, set ctrlKey = ctrlKey, set altKey = altKey, set shiftKey = shiftKey,
                set controlKey = controlKey, set commandKey = commandKey);
        override public function clone():Event
            = event_clone(KeyboardEvent, get type, get bubbles, get cancelable, get charCode, get keyCode,
                get keyLocation, get ctrlKey, get altKey, get shiftKey, get controlKey, get commandKey);
        override public function toString():String
            = event_toString("KeyboardEvent", "type", "bubbles", "cancelable", "eventPhase", "charCode", "keyCode",
                "keyLocation", "ctrlKey", "altKey", "shiftKey", "controlKey", "commandKey");
        public native function get charCode():uint;
        public native function set charCode(value:uint):void;
        public function get keyCode():uint = field_get(m_keyCode);
        public function set keyCode(value:uint):void = field_set(m_keyCode);
        public function get keyLocation():uint = field_get(m_keyLocation);
        public function set keyLocation(value:uint):void = field_set(m_keyLocation);
        public native function get ctrlKey():Boolean;
        public native function set ctrlKey(value:Boolean):void;
        public native function get altKey():Boolean;
        public native function set altKey(value:Boolean):void;
        public native function get shiftKey():Boolean;
        public native function set shiftKey(value:Boolean):void;
        [API(661)] public function get controlKey():Boolean = field_get(m_controlKey);
        [API(661)] public function set controlKey(value:Boolean):void = field_set(m_controlKey);
        [API(661)] public native function get commandKey():Boolean;
        [API(661)] public native function set commandKey(value:Boolean):void;
        public native function updateAfterEvent():void;
    }
}
