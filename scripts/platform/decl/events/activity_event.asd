// ActivityEvent: a device such as a camera starting or ending activity.
package vexil.events {
    [index(308)]
    public class ActivityEvent extends Event {
        public static const ACTIVITY:String = "activity";

        private var m_activating:Boolean;

        public function ActivityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, activating:Boolean = false)
            = event_ctor(super(type, bubbles, cancelable), m_activating = activating);
        override public function clone():Event
            = event_clone(ActivityEvent, get type, get bubbles, get cancelable, get activating);
        override public function toString():String
            = event_toString("ActivityEvent", "type", "bubbles", "cancelable", "eventPhase", "activating");
        public function get activating():Boolean = field_get(m_activating);
        public function set activating(value:Boolean):void = field_set(m_activating);
    }
}
