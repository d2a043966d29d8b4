// ThrottleEvent: the player throttling, pausing or resuming its frame rate.
package vexil.events {
    [native(cls="ThrottleEventClass", instance="ThrottleEventObject")]
    [index(358)]
    [API(676)]
    public class ThrottleEvent extends Event {
        public static const THROTTLE:String = "throttle";

        private var m_targetFrameRate:Number;
        private var m_state:String;

        public function ThrottleEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, state:String = null, targetFrameRate:Number = 0)
            = event_ctor(super(type, bubbles, cancelable), m_state = state, m_targetFrameRate = targetFrameRate);
        override public function clone():Event
            = event_clone(ThrottleEvent, get type, get bubbles, get cancelable, m_state, m_targetFrameRate);
        override public function toString():String
            = event_toString("ThrottleEvent", "type", "bubbles", "cancelable", "eventPhase", "state", "targetFrameRate");
        public function get state():String = field_get(m_state);
        public function get targetFrameRate():Number = field_get(m_targetFrameRate);
    }
}
