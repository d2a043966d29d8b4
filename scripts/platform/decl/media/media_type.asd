// MediaType: the kinds of media that the camera interface captures.
package vexil.media {
    [API(669)]
    public final class MediaType {
        public static const IMAGE:String = "image";
        public static const VIDEO:String = "video";
    }
}
