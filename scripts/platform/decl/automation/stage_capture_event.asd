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
        private var m_pts:Number = NaN;

        public function StageCaptureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, url:String = "", checksum:uint = 0, pts:Number = 0)
            = event_ctor(super(type, bubbles, cancelable), m_url = url, m_pts = pts, m_checksum = checksum);
        public function get url():String = field_get(m_url);
        public function get checksum():uint = field_get(m_checksum);
        public function get pts():Number = field_get(m_pts);
        public override function clone():Event = event_clone(StageCaptureEvent, get type, get bubbles, get cancelable, get url, get checksum, 0);
        public override function toString():String
            = event_toString("StageCaptureEvent", "type", "bubbles", "cancelable", "eventPhase", "url", "checksum");
    }
}
