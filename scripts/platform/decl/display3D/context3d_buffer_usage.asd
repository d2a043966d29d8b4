// Context3DBufferUsage: the expected update rate of a buffer.
package vexil.display3D {
    [API(692)]
    public final class Context3DBufferUsage {
        public static const STATIC_DRAW:String = "staticDraw";
        public static const DYNAMIC_DRAW:String = "dynamicDraw";
    }
}
