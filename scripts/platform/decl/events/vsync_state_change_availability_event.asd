// VsyncStateChangeAvailabilityEvent: control of vertical synchronisation becoming available or unavailable.
package vexil.events {
    [API(729)]
    public class VsyncStateChangeAvailabilityEvent extends Event {
        public static const VSYNC_STATE_CHANGE_AVAILABILITY:String = "vSyncStateChangeAvailability";

        private var m_available:Boolean;

        public function VsyncStateChangeAvailabilityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, available:Boolean = false);
        public function get available():Boolean;
        override public function clone():Event;
        override public function toString():String;
    }
}
