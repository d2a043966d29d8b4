// AudioOutputChangeEvent: the audio output route changed, with the reason.
package vexil.events {
    [API(724)]
    public class AudioOutputChangeEvent extends Event {
        public static const AUDIO_OUTPUT_CHANGE:String = "audioOutputChange";

        private var m_reason:String;

        public function AudioOutputChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, reason:String = null)
            = event_ctor(super(type, bubbles, cancelable), m_reason = reason);
        public function get reason():String = field_get(m_reason);
    }
}
