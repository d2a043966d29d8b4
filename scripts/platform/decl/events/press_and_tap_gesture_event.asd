// PressAndTapGestureEvent: a press of one touch point and a tap of another. The tap's local coordinates
// live in the native object; its stage coordinates are computed from them on demand.
package vexil.events {
    [native(cls="PressAndTapGestureEventClass", instance="PressAndTapGestureEventObject")]
    [API(667)]
    public class PressAndTapGestureEvent extends GestureEvent {
        public static const GESTURE_PRESS_AND_TAP:String = "gesturePressAndTap";

        public function PressAndTapGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, phase:String = null, localX:Number = 0, localY:Number = 0, tapLocalX:Number = 0, tapLocalY:Number = 0, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false, controlKey:Boolean = false)
            = event_ctor(super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey,
                controlKey), set tapLocalX = tapLocalX, set tapLocalY = tapLocalY);
        override public function clone():Event
            = event_clone(PressAndTapGestureEvent, get type, get bubbles, get cancelable,
                get phase, get localX, get localY, get tapLocalX, get tapLocalY, get ctrlKey, get altKey, get shiftKey,
                get commandKey, get controlKey);
        override public function toString():String
            = event_toString("PressAndTapGestureEvent", "type", "bubbles", "cancelable", "phase", "localX",
                "localY", "tapLocalX", "tapLocalY", "ctrlKey", "altKey", "shiftKey", "commandKey",
                "controlKey");
        public native function get tapLocalX():Number;
        public native function set tapLocalX(value:Number):void;
        public native function get tapLocalY():Number;
        public native function set tapLocalY(value:Number):void;
        public function get tapStageX():Number;
        public function get tapStageY():Number;
        private native function getTapStageX():Number;
        private native function getTapStageY():Number;
    }
}
