// Context3DMipFilter: the mipmap filters of a sampler.
package vexil.display3D {
    [API(686)]
    public final class Context3DMipFilter {
        public static const MIPNONE:String = "mipnone";
        public static const MIPNEAREST:String = "mipnearest";
        public static const MIPLINEAR:String = "miplinear";
    }
}
