// Context3DFillMode: how triangles are filled.
package vexil.display3D {
    [API(703)]
    public final class Context3DFillMode {
        public static const WIREFRAME:String = "wireframe";
        public static const SOLID:String = "solid";
    }
}
