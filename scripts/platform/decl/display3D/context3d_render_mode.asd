// Context3DRenderMode: whether a context may use the GPU or must render in software.
package vexil.display3D {
    [API(674)]
    public final class Context3DRenderMode {
        public static const AUTO:String = "auto";
        public static const SOFTWARE:String = "software";
    }
}
