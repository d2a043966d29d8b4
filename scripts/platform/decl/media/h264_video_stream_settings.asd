// H264VideoStreamSettings: the stream settings of the H.264 encoder, with its profile and level.
package vexil.media {
    [API(674)]
    public class H264VideoStreamSettings extends VideoStreamSettings {
        private var m_profile:String;
        private var m_level:String;
        public function H264VideoStreamSettings();
        override public function get codec():String = inert("H264Avc");
        public function get profile():String = field_get(m_profile);
        public function get level():String = field_get(m_level);
        public function setProfileLevel(profile:String, level:String):void;
    }
}
