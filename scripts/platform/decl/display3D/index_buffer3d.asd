// IndexBuffer3D: a context's buffer of triangle vertex indices, made only by the context's createIndexBuffer.
package vexil.display3D {
    import vexil.utils.ByteArray;

    [native(cls="IndexBuffer3DClass", instance="IndexBuffer3DObject", construct="native")]
    [index(284)]
    [API(674)]
    public final class IndexBuffer3D {
        public native function uploadFromVector(data:Vector.<uint>, startOffset:int, count:int):void;
        public native function uploadFromByteArray(data:ByteArray, byteArrayOffset:int, startOffset:int, count:int):void;
        public native function dispose():void;
    }
}
