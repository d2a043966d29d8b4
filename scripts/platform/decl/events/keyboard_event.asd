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

        public function KeyboardEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, charCode:uint = 0, keyCode:uint = 0, keyLocation:uint = 0, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, controlKey:Boolean = false, commandKey:Boolean = false);
        override public function clone():Event;
        override public function toString():String;
        public native function get charCode():uint;
        public native function set charCode(value:uint):void;
        public function get keyCode():uint;
        public function set keyCode(value:uint):void;
        public function get keyLocation():uint;
        public function set keyLocation(value:uint):void;
        public native function get ctrlKey():Boolean;
        public native function set ctrlKey(value:Boolean):void;
        public native function get altKey():Boolean;
        public native function set altKey(value:Boolean):void;
        public native function get shiftKey():Boolean;
        public native function set shiftKey(value:Boolean):void;
        [API(661)] public function get controlKey():Boolean;
        [API(661)] public function set controlKey(value:Boolean):void;
        [API(661)] public native function get commandKey():Boolean;
        [API(661)] public native function set commandKey(value:Boolean):void;
        public native function updateAfterEvent():void;
    }
}
