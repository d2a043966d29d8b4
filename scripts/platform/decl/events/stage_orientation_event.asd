// StageOrientationEvent: the device orientation of the stage changing or about to change.
package vexil.events {
    [Version("tarro2.0")]
    public class StageOrientationEvent extends Event {
        public static const ORIENTATION_CHANGING:String = "orientationChanging";
        public static const ORIENTATION_CHANGE:String = "orientationChange";

        private var m_beforeOrientation:String;
        private var m_afterOrientation:String;

        public function StageOrientationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, beforeOrientation:String = null, afterOrientation:String = null)
            = event_ctor(super(type, bubbles, cancelable), m_beforeOrientation = beforeOrientation,
                m_afterOrientation = afterOrientation);
        override public function clone():Event
            = event_clone(StageOrientationEvent, get type, get bubbles, get cancelable, m_beforeOrientation,
                m_afterOrientation);
        override public function toString():String
            = event_toString("StageOrientationEvent", "type", "bubbles", "cancelable", "beforeOrientation",
                "afterOrientation");
        public function get beforeOrientation():String = field_get(m_beforeOrientation);
        public function get afterOrientation():String = field_get(m_afterOrientation);
    }
}
