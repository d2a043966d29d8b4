// NativeWindowDisplayStateEvent: a window's display state changing or about to change.
package vexil.events {
    [API(661)]
    public class NativeWindowDisplayStateEvent extends Event {
        public static const DISPLAY_STATE_CHANGING:String = "displayStateChanging";
        public static const DISPLAY_STATE_CHANGE:String = "displayStateChange";

        private var m_beforeDisplayState:String;
        private var m_afterDisplayState:String;

        public function NativeWindowDisplayStateEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false, beforeDisplayState:String = "", afterDisplayState:String = "")
            = event_ctor(super(type, bubbles, cancelable), m_beforeDisplayState = beforeDisplayState,
                m_afterDisplayState = afterDisplayState);
        public function get beforeDisplayState():String = field_get(m_beforeDisplayState);
        public function get afterDisplayState():String = field_get(m_afterDisplayState);
        override public function clone():Event
            = event_clone(NativeWindowDisplayStateEvent, get type, get bubbles, get cancelable, m_beforeDisplayState,
                m_afterDisplayState);
        override public function toString():String
            = event_toString("NativeWindowDisplayStateEvent", "type", "bubbles", "cancelable", "beforeDisplayState",
                "afterDisplayState");
    }
}
