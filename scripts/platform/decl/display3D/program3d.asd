// Program3D: a vertex and fragment shader pair of a context, made only by the context's createProgram.
package vexil.display3D {
    import vexil.utils.ByteArray;

    [native(cls="Program3DClass", instance="Program3DObject", construct="native")]
    [index(283)]
    [API(674)]
    public final class Program3D {
        public native function upload(vertexProgram:ByteArray, fragmentProgram:ByteArray):void;
        public native function dispose():void;
    }
}
