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
        public function get mode():String;
        public function set mode(mode:String):void;
        public function get echoPath():int;
        public function set echoPath(echoPath:int):void;
        public function get nonLinearProcessing():Boolean;
        public function set nonLinearProcessing(enabled:Boolean):void;
        public function get isVoiceDetected():int;
        public function set isVoiceDetected(voiceDetected:int):void;
        public function get autoGain():Boolean;
        public function set autoGain(enabled:Boolean):void;
    }
}
