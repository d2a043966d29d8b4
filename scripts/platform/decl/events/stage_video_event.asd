// StageVideoEvent: the render state of a stage video.
package vexil.events {
    [index(332)]
    [Version("10.1")]
    public class StageVideoEvent extends Event {
        public static const RENDER_STATE:String = "renderState";
        [Deprecated(since="Vexil Player 10.2, TARRO 3", replacement="vexil.media.VideoStatus.UNAVAILABLE")]
        public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
        [Deprecated(since="Vexil Player 10.2, TARRO 3", replacement="vexil.media.VideoStatus.SOFTWARE")]
        public static const RENDER_STATUS_SOFTWARE:String = "software";
        [Deprecated(since="Vexil Player 10.2, TARRO 3", replacement="vexil.media.VideoStatus.ACCELERATED")]
        public static const RENDER_STATUS_ACCELERATED:String = "accelerated";

        private var m_status:String;
        private var m_colorSpace:String;
        public const codecInfo:String;

        public function StageVideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, status:String = null, colorSpace:String = null)
            = event_ctor(super(type, bubbles, cancelable), m_status = status, m_colorSpace = colorSpace);
        public function get status():String = field_get(m_status);
        public function get colorSpace():String = field_get(m_colorSpace);
    }
}
