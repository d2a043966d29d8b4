// Context3DTextureFilter: the texture filters of a sampler.
package vexil.display3D {
    [API(686)]
    public final class Context3DTextureFilter {
        public static const NEAREST:String = "nearest";
        public static const LINEAR:String = "linear";
        [API(698)]
        public static const ANISOTROPIC2X:String = "anisotropic2x";
        [API(698)]
        public static const ANISOTROPIC4X:String = "anisotropic4x";
        [API(698)]
        public static const ANISOTROPIC8X:String = "anisotropic8x";
        [API(698)]
        public static const ANISOTROPIC16X:String = "anisotropic16x";
    }
}
