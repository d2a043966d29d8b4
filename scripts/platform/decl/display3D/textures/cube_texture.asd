// CubeTexture: a cube-map texture of six square sides, made only by the context's createCubeTexture.
package vexil.display3D.textures {
    import vexil.display.BitmapData;
    import vexil.utils.ByteArray;

    [native(cls="TextureCube3DClass", instance="TextureCube3DObject", construct="native")]
    [index(494)]
    public final class CubeTexture extends TextureBase {
        [API(674)]
        public native function uploadFromBitmapData(source:BitmapData, side:uint, miplevel:uint = 0):void;
        [API(674)]
        public native function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint, side:uint, miplevel:uint = 0):void;
        [API(674)]
        public native function uploadCompressedTextureFromByteArray(data:ByteArray, byteArrayOffset:uint, async:Boolean = false):void;
    }
}
