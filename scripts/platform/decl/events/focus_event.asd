// FocusEvent: focus moving between interactive objects, or about to move by key or mouse.
package vexil.events {
    import vexil.display.InteractiveObject;

    [index(317)]
    public class FocusEvent extends Event {
        public static const FOCUS_IN:String = "focusIn";
        public static const FOCUS_OUT:String = "focusOut";
        public static const KEY_FOCUS_CHANGE:String = "keyFocusChange";
        public static const MOUSE_FOCUS_CHANGE:String = "mouseFocusChange";

        private var m_relatedObject:InteractiveObject;
        private var m_shiftKey:Boolean;
        private var m_keyCode:uint;
        private var m_isRelatedObjectInaccessible:Boolean;
        private var m_direction:String;

        public function FocusEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, relatedObject:InteractiveObject = null, shiftKey:Boolean = false, keyCode:uint = 0, direction:String = "none")
            = event_ctor(super(type, bubbles, cancelable), m_relatedObject = relatedObject, m_shiftKey = shiftKey, m_keyCode = keyCode, m_direction = direction);
        override public function clone():Event
            = event_clone(FocusEvent, get type, get bubbles, get cancelable, m_relatedObject, m_shiftKey, m_keyCode, m_direction);
        override public function toString():String
            = event_toString("FocusEvent", "type", "bubbles", "cancelable", "eventPhase", "relatedObject", "shiftKey",
                "keyCode", "direction");
        public function get relatedObject():InteractiveObject = field_get(m_relatedObject);
        public function set relatedObject(value:InteractiveObject):void = field_set(m_relatedObject);
        public function get shiftKey():Boolean = field_get(m_shiftKey);
        public function set shiftKey(value:Boolean):void = field_set(m_shiftKey);
        public function get keyCode():uint = field_get(m_keyCode);
        public function set keyCode(value:uint):void = field_set(m_keyCode);
        public function get direction():String = field_get(m_direction);
        public function set direction(value:String):void = field_set(m_direction);
        [API(662)] public function get isRelatedObjectInaccessible():Boolean = field_get(m_isRelatedObjectInaccessible);
        [API(662)] public function set isRelatedObjectInaccessible(value:Boolean):void = field_set(m_isRelatedObjectInaccessible);
    }
}
