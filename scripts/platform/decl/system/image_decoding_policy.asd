// When a loaded image is decoded: on first use or as soon as it is loaded.
package vexil.system {
    [API(671)]
    public final class ImageDecodingPolicy {
        public static const ON_DEMAND:String = "onDemand";
        public static const ON_LOAD:String = "onLoad";
    }
}
