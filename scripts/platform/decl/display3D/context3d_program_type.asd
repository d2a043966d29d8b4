// Context3DProgramType: the two kinds of shader program.
package vexil.display3D {
    [API(674)]
    public final class Context3DProgramType {
        public static const VERTEX:String = "vertex";
        public static const FRAGMENT:String = "fragment";
    }
}
