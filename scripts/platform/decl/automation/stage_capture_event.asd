// StageCaptureEvent: announces a stage capture with the captured file's url, checksum and
// presentation time.
package vexil.automation {
    import vexil.events.Event;

    [native(cls="StageCaptureEventClass", instance="StageCaptureEventObject")]
    [ExcludeClass]
    public class StageCaptureEvent extends Event {
        public static const CAPTURE:String = "capture";

        private var m_url:String;
        private var m_checksum:uint;
        private var m_pts:Number;

        public function StageCaptureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, url:String = "", checksum:uint = 0, pts:Number = 0);
        public function get url():String;
        public function get checksum():uint;
        public function get pts():Number;
        public override function clone():Event;
        public override function toString():String;
    }
}
