// VsyncStateChangeAvailabilityEvent: control of vertical synchronisation becoming available or unavailable.
package vexil.events {
    [API(729)]
    public class VsyncStateChangeAvailabilityEvent extends Event {
        public static const VSYNC_STATE_CHANGE_AVAILABILITY:String = "vSyncStateChangeAvailability";

        private var m_available:Boolean;

        public function VsyncStateChangeAvailabilityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, available:Boolean = false)
            = event_ctor(super(type, bubbles, cancelable), m_available = available);
        public function get available():Boolean = field_get(m_available);
        override public function clone():Event
            = event_clone(VsyncStateChangeAvailabilityEvent, get type, get bubbles, get cancelable, m_available);
        override public function toString():String
            = event_toString("VsyncStateChangeAvailabilityEvent", "type", "bubbles", "cancelable", "available");
    }
}
