// StageOrientationEvent: the device orientation of the stage changing or about to change.
package vexil.events {
    [Version("tarro2.0")]
    public class StageOrientationEvent extends Event {
        public static const ORIENTATION_CHANGING:String = "orientationChanging";
        public static const ORIENTATION_CHANGE:String = "orientationChange";

        private var m_beforeOrientation:String;
        private var m_afterOrientation:String;

        public function StageOrientationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, beforeOrientation:String = null, afterOrientation:String = null);
        override public function clone():Event;
        override public function toString():String;
        public function get beforeOrientation():String;
        public function get afterOrientation():String;
    }
}
