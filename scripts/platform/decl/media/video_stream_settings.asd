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
        public function get width():int;
        public function get height():int;
        public function get fps():Number;
        public function get bandwidth():int;
        public function get quality():int;
        public function get keyFrameInterval():int;
        public function get codec():String;
    }
}
