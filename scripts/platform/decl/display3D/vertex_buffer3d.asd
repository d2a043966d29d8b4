// VertexBuffer3D: a context's buffer of vertex data, made only by the context's createVertexBuffer.
package vexil.display3D {
    import vexil.utils.ByteArray;

    [native(cls="VertexBuffer3DClass", instance="VertexBuffer3DObject", construct="native")]
    [index(285)]
    [API(674)]
    public class VertexBuffer3D {
        public native function uploadFromVector(data:Vector.<Number>, startVertex:int, numVertices:int):void;
        public native function uploadFromByteArray(data:ByteArray, byteArrayOffset:int, startVertex:int, numVertices:int):void;
        public native function dispose():void;
    }
}
