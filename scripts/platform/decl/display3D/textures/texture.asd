// Texture: a two-dimensional texture of a context, made only by the context's createTexture.
package vexil.display3D.textures {
    import vexil.display.BitmapData;
    import vexil.utils.ByteArray;

    [native(cls="Texture3DClass", instance="Texture3DObject", construct="native")]
    [index(493)]
    public final class Texture extends TextureBase {
        [API(674)]
        public native function uploadFromBitmapData(source:BitmapData, miplevel:uint = 0):void;
        [API(674)]
        public native function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint, miplevel:uint = 0):void;
        [API(674)]
        public native function uploadCompressedTextureFromByteArray(data:ByteArray, byteArrayOffset:uint, async:Boolean = false):void;
        [API(719)]
        public native function uploadFromBitmapDataAsync(source:BitmapData, miplevel:uint = 0):void;
        [API(719)]
        public native function uploadFromByteArrayAsync(data:ByteArray, byteArrayOffset:uint, miplevel:uint = 0):void;
    }
}
