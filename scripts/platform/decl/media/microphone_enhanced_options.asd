// MicrophoneEnhancedOptions: the settings of the enhanced microphone; the setters keep only the values
// they accept.
package vexil.media {
    [API(672)]
    public final class MicrophoneEnhancedOptions {
        private var m_mode:String;
        private var m_echoPath:int;
        private var m_nlp:Boolean;
        private var m_isVoiceDetected:int;
        public function MicrophoneEnhancedOptions();
        public function get mode():String = field_get(m_mode);
        public function set mode(mode:String):void;
        public function get echoPath():int = field_get(m_echoPath);
        public function set echoPath(echoPath:int):void;
        public function get nonLinearProcessing():Boolean = field_get(m_nlp);
        public function set nonLinearProcessing(enabled:Boolean):void = field_set(m_nlp);
        public function get isVoiceDetected():int = field_get(m_isVoiceDetected);
        public function set isVoiceDetected(voiceDetected:int):void = field_set(m_isVoiceDetected);
        public function get autoGain():Boolean = inert(false);
        public function set autoGain(enabled:Boolean):void = empty();
    }
}
