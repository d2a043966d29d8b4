// VideoStatus: how a video is being decoded.
package vexil.media {
    [API(670)]
    public final class VideoStatus {
        public static const UNAVAILABLE:String = "unavailable";
        public static const SOFTWARE:String = "software";
        public static const ACCELERATED:String = "accelerated";
    }
}
