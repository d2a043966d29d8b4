// DisplacementMapFilterMode: what the displacement map filter does with pixels displaced off the image.
package vexil.filters {
    public final class DisplacementMapFilterMode {
        public static const WRAP:String = "wrap";
        public static const CLAMP:String = "clamp";
        public static const IGNORE:String = "ignore";
        public static const COLOR:String = "color";
    }
}
