// RectangleTexture: a texture of any size without mipmaps, made only by the context's createRectangleTexture.
package vexil.display3D.textures {
    import vexil.display.BitmapData;
    import vexil.utils.ByteArray;

    [native(cls="TextureRectangle3DClass", instance="TextureRectangle3DObject", construct="native")]
    [index(495)]
    public final class RectangleTexture extends TextureBase {
        [API(690)]
        public native function uploadFromBitmapData(source:BitmapData):void;
        [API(690)]
        public native function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint):void;
        [API(719)]
        public native function uploadFromBitmapDataAsync(source:BitmapData):void;
        [API(719)]
        public native function uploadFromByteArrayAsync(data:ByteArray, byteArrayOffset:uint):void;
    }
}
