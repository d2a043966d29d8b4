// VideoCodec: the names of the video codecs of outgoing camera streams.
package vexil.media {
    [API(674)]
    public final class VideoCodec {
        public static const H264AVC:String = "H264Avc";
        public static const SORENSON:String = "Sorenson";
        public static const VP6:String = "VP6";
    }
}
