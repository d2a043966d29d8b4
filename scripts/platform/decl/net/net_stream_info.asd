// NetStreamInfo: a snapshot of the quality of service of one stream, built by the natives.
package vexil.net {
    [index(193)]
    public final class NetStreamInfo {
        private var m_currentBytesPerSecond:Number;
        private var m_byteCount:Number;
        private var m_maxBytesPerSecond:Number;
        private var m_audioBytesPerSecond:Number;
        private var m_audioByteCount:Number;
        private var m_videoBytesPerSecond:Number;
        private var m_videoByteCount:Number;
        private var m_dataBytesPerSecond:Number;
        private var m_dataByteCount:Number;
        private var m_playbackBytesPerSecond:Number;
        private var m_droppedFrames:Number;
        private var m_audioBufferByteLength:Number;
        private var m_videoBufferByteLength:Number;
        private var m_dataBufferByteLength:Number;
        private var m_audioBufferLength:Number;
        private var m_videoBufferLength:Number;
        private var m_dataBufferLength:Number;
        private var m_srtt:Number;
        private var m_audioLossRate:Number;
        private var m_videoLossRate:Number;
        private var m_metaData:Object;
        private var m_xmpData:Object;
        private var m_uri:String;
        private var m_resourceName:String;
        private var m_isLive:Boolean;
        public function NetStreamInfo(currentBytesPerSecond:Number, byteCount:Number, maxBytesPerSecond:Number, audioBytesPerSecond:Number, audioByteCount:Number, videoBytesPerSecond:Number, videoByteCount:Number, dataBytesPerSecond:Number, dataByteCount:Number, playbackBytesPerSecond:Number, droppedFrames:Number, audioBufferByteLength:Number, videoBufferByteLength:Number, dataBufferByteLength:Number, audioBufferLength:Number, videoBufferLength:Number, dataBufferLength:Number, srtt:Number, audioLossRate:Number, videoLossRate:Number, metaData:Object = null, xmpData:Object = null, uri:String = null, resourceName:String = null, isLive:Boolean = true);
        public function get currentBytesPerSecond():Number;
        public function get byteCount():Number;
        public function get maxBytesPerSecond():Number;
        public function get audioBytesPerSecond():Number;
        public function get audioByteCount():Number;
        public function get videoBytesPerSecond():Number;
        public function get videoByteCount():Number;
        public function get dataBytesPerSecond():Number;
        public function get dataByteCount():Number;
        public function get playbackBytesPerSecond():Number;
        public function get droppedFrames():Number;
        public function get audioBufferByteLength():Number;
        public function get videoBufferByteLength():Number;
        public function get dataBufferByteLength():Number;
        public function get audioBufferLength():Number;
        public function get videoBufferLength():Number;
        public function get dataBufferLength():Number;
        public function get SRTT():Number;
        public function get audioLossRate():Number;
        public function get videoLossRate():Number;
        public function get metaData():Object;
        public function get xmpData():Object;
        public function get uri():String;
        public function get resourceName():String;
        public function get isLive():Boolean;
        public function toString():String;
    }
}
