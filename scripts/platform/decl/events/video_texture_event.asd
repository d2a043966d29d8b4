// VideoTextureEvent: the render state of a video texture.
package vexil.events {
    [index(357)]
    public class VideoTextureEvent extends Event {
        [API(705)] public static const RENDER_STATE:String = "renderState";

        private var m_status:String;
        private var m_colorSpace:String;
        [API(705)] public const codecInfo:String;

        public function VideoTextureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, status:String = null, colorSpace:String = null)
            = event_ctor(super(type, bubbles, cancelable), m_status = status, m_colorSpace = colorSpace);
        [API(705)] public function get status():String = field_get(m_status);
        [API(705)] public function get colorSpace():String = field_get(m_colorSpace);
    }
}
