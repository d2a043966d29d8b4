// StageVideoAvailabilityEvent: stage video becoming available or unavailable.
package vexil.events {
    [index(333)]
    [API(670)]
    public class StageVideoAvailabilityEvent extends Event {
        public static const STAGE_VIDEO_AVAILABILITY:String = "stageVideoAvailability";

        private var m_availability:String;
        public const reason:String;
        public const driver:String;

        public function StageVideoAvailabilityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, availability:String = null)
            = event_ctor(super(type, bubbles, cancelable), m_availability = availability);
        public function get availability():String = field_get(m_availability);
    }
}
