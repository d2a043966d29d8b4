// Context3DWrapMode: how a sampler treats texture coordinates outside 0 to 1.
package vexil.display3D {
    [API(686)]
    public final class Context3DWrapMode {
        public static const REPEAT:String = "repeat";
        public static const CLAMP:String = "clamp";
        [API(696)]
        public static const CLAMP_U_REPEAT_V:String = "clamp_u_repeat_v";
        [API(696)]
        public static const REPEAT_U_CLAMP_V:String = "repeat_u_clamp_v";
    }
}
