// SoftKeyboardEvent: the on-screen keyboard appearing or disappearing, with the object that caused it.
package vexil.events {
    import vexil.display.InteractiveObject;

    [native(cls="SoftKeyboardEventClass", instance="SoftKeyboardEventObject")]
    [API(670)]
    public class SoftKeyboardEvent extends Event {
        public static const SOFT_KEYBOARD_ACTIVATE:String = "softKeyboardActivate";
        public static const SOFT_KEYBOARD_DEACTIVATE:String = "softKeyboardDeactivate";
        public static const SOFT_KEYBOARD_ACTIVATING:String = "softKeyboardActivating";

        private var m_relatedObject:InteractiveObject;
        private var m_triggerType:String;

        public function SoftKeyboardEvent(type:String, bubbles:Boolean, cancelable:Boolean, relatedObject:InteractiveObject, triggerType:String)
            = event_ctor(super(type, bubbles, cancelable), set relatedObject = relatedObject, m_triggerType = triggerType);
        override public function clone():Event
            = event_clone(SoftKeyboardEvent, get type, get bubbles, get cancelable, m_relatedObject, m_triggerType);
        override public function toString():String
            = event_toString("SoftKeyboardEvent", "type", "bubbles", "cancelable", "relatedObject", "triggerType");
        public function get relatedObject():InteractiveObject = field_get(m_relatedObject);
        public function set relatedObject(value:InteractiveObject):void = field_set(m_relatedObject);
        public function get triggerType():String = field_get(m_triggerType);
    }
}
