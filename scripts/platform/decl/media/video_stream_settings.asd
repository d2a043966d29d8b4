// VideoStreamSettings: the encoding settings of an outgoing camera stream; -1 means "not set" and the
// setters clamp what they are given.
package vexil.media {
    [API(674)]
    public class VideoStreamSettings {
        private var m_height:int;
        private var m_width:int;
        private var m_fps:Number;
        private var m_bandwidth:int;
        private var m_quality:int;
        private var m_keyFrameInterval:int;
        public function VideoStreamSettings();
        public function setMode(width:int, height:int, fps:Number):void;
        public function setQuality(bandwidth:int, quality:int):void;
        public function setKeyFrameInterval(keyFrameInterval:int):void;
        public function get width():int = field_get(m_width);
        public function get height():int = field_get(m_height);
        public function get fps():Number = field_get(m_fps);
        public function get bandwidth():int = field_get(m_bandwidth);
        public function get quality():int = field_get(m_quality);
        public function get keyFrameInterval():int = field_get(m_keyFrameInterval);
        public function get codec():String = inert("Sorenson");
    }
}
