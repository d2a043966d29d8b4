// GestureEvent: a gesture of two or more touch points, with its phase and modifier keys. The local
// coordinates live in the native object; the stage coordinates are computed from them on demand.
package vexil.events {
    [native(cls="GestureEventClass", instance="GestureEventObject")]
    [index(337)]
    [Version("10.1")]
    public class GestureEvent extends Event {
        public static const GESTURE_TWO_FINGER_TAP:String = "gestureTwoFingerTap";

        private var m_phase:String;
        private var m_ctrlKey:Boolean;
        private var m_altKey:Boolean;
        private var m_shiftKey:Boolean;
        private var m_commandKey:Boolean;
        private var m_controlKey:Boolean;

        public function GestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, phase:String = null, localX:Number = 0, localY:Number = 0, ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false, controlKey:Boolean = false)
            = event_ctor(super(type, bubbles, cancelable), m_phase = phase, set localX = localX, set localY = localY,
                m_ctrlKey = ctrlKey, m_altKey = altKey, m_shiftKey = shiftKey, m_commandKey = commandKey,
                m_controlKey = controlKey);
        override public function clone():Event
            = event_clone(GestureEvent, get type, get bubbles, get cancelable,
                m_phase, get localX, get localY, m_ctrlKey, m_altKey, m_shiftKey, m_commandKey, m_controlKey);
        override public function toString():String
            = event_toString("GestureEvent", "type", "bubbles", "cancelable", "phase", "localX", "localY",
                "stageX", "stageY", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey");
        public native function get localX():Number;
        public native function set localX(value:Number):void;
        public native function get localY():Number;
        public native function set localY(value:Number):void;
        public function get phase():String = field_get(m_phase);
        public function set phase(value:String):void = field_set(m_phase);
        public function get ctrlKey():Boolean = field_get(m_ctrlKey);
        public function set ctrlKey(value:Boolean):void = field_set(m_ctrlKey);
        public function get altKey():Boolean = field_get(m_altKey);
        public function set altKey(value:Boolean):void = field_set(m_altKey);
        public function get shiftKey():Boolean = field_get(m_shiftKey);
        public function set shiftKey(value:Boolean):void = field_set(m_shiftKey);
        public function get commandKey():Boolean = field_get(m_commandKey);
        public function set commandKey(value:Boolean):void = field_set(m_commandKey);
        public function get controlKey():Boolean = field_get(m_controlKey);
        public function set controlKey(value:Boolean):void = field_set(m_controlKey);
        public function get stageX():Number;
        public function get stageY():Number;
        public native function updateAfterEvent():void;
        private native function getStageX():Number;
        private native function getStageY():Number;
    }
}
