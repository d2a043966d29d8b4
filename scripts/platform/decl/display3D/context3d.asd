// Context3D: the GPU rendering context of a Stage3D, made by the platform only. Nearly every member is
// native; setTextureAt and setRenderToTexture are script code that dispatch on the texture's class to
// the private natives.
package vexil.display3D {
    import vexil.display.BitmapData;
    import vexil.display3D.textures.CubeTexture;
    import vexil.display3D.textures.RectangleTexture;
    import vexil.display3D.textures.Texture;
    import vexil.display3D.textures.TextureBase;
    import vexil.display3D.textures.VideoTexture;
    import vexil.events.EventDispatcher;
    import vexil.geom.Matrix3D;
    import vexil.geom.Point;
    import vexil.geom.Rectangle;
    import vexil.utils.ByteArray;

    [native(cls="Context3DClass", instance="Context3DObject", construct="native")]
    [index(463)]
    [API(674)]
    public final class Context3D extends EventDispatcher {
        public native function get driverInfo():String;
        [API(712)]
        public native function get totalGPUMemory():Number;
        public native function dispose(recreate:Boolean = true):void;
        public native function get enableErrorChecking():Boolean;
        public native function set enableErrorChecking(toggle:Boolean):void;
        public native function configureBackBuffer(width:int, height:int, antiAlias:int, enableDepthAndStencil:Boolean = true, wantsBestResolution:Boolean = false, wantsBestResolutionOnBrowserZoom:Boolean = false):void;
        public native function clear(red:Number = 0, green:Number = 0, blue:Number = 0, alpha:Number = 1, depth:Number = 1, stencil:uint = 0, mask:uint = 4294967295):void;
        public native function drawTriangles(indexBuffer:IndexBuffer3D, firstIndex:int = 0, numTriangles:int = -1):void;
        public native function present():void;
        public native function setProgram(program:Program3D):void;
        public native function setProgramConstantsFromVector(programType:String, firstRegister:int, data:Vector.<Number>, numRegisters:int = -1):void;
        public native function setProgramConstantsFromMatrix(programType:String, firstRegister:int, matrix:Matrix3D, transposedMatrix:Boolean = false):void;
        [API(676)]
        public native function setProgramConstantsFromByteArray(programType:String, firstRegister:int, numRegisters:int, data:ByteArray, byteArrayOffset:uint):void;
        public native function setVertexBufferAt(index:int, buffer:VertexBuffer3D, bufferOffset:int = 0, format:String = "float4"):void;
        public native function setBlendFactors(sourceFactor:String, destinationFactor:String):void;
        public native function setColorMask(red:Boolean, green:Boolean, blue:Boolean, alpha:Boolean):void;
        public native function setDepthTest(depthMask:Boolean, passCompareMode:String):void;
        public function setTextureAt(sampler:int, texture:TextureBase):void;
        public function setRenderToTexture(texture:TextureBase, enableDepthAndStencil:Boolean = false, antiAlias:int = 0, surfaceSelector:int = 0, colorOutputIndex:int = 0):void;
        public native function setRenderToBackBuffer():void;
        private native function setRenderToTextureInternal(texture:TextureBase, targetType:int, enableDepthAndStencil:Boolean, antiAlias:int, surfaceSelector:int, colorOutputIndex:int):void;
        public native function setCulling(triangleFaceToCull:String):void;
        public native function setStencilActions(triangleFace:String = "frontAndBack", compareMode:String = "always", actionOnBothPass:String = "keep", actionOnDepthFail:String = "keep", actionOnDepthPassStencilFail:String = "keep"):void;
        public native function setStencilReferenceValue(referenceValue:uint, readMask:uint = 255, writeMask:uint = 255):void;
        public native function setScissorRectangle(rectangle:Rectangle):void;
        public native function createVertexBuffer(numVertices:int, data32PerVertex:int, bufferUsage:String = "staticDraw"):VertexBuffer3D;
        public native function createIndexBuffer(numIndices:int, bufferUsage:String = "staticDraw"):IndexBuffer3D;
        public native function createTexture(width:int, height:int, format:String, optimizeForRenderToTexture:Boolean, streamingLevels:int = 0):Texture;
        public native function createCubeTexture(size:int, format:String, optimizeForRenderToTexture:Boolean, streamingLevels:int = 0):CubeTexture;
        [API(690)]
        public native function createRectangleTexture(width:int, height:int, format:String, optimizeForRenderToTexture:Boolean):RectangleTexture;
        public native function createProgram():Program3D;
        [API(686)]
        public native function setSamplerStateAt(sampler:int, wrap:String, filter:String, mipfilter:String):void;
        [API(692)]
        public native function get profile():String;
        private native function setTextureInternal(sampler:int, texture:Texture):void;
        private native function setCubeTextureInternal(sampler:int, texture:CubeTexture):void;
        private native function setRectangleTextureInternal(sampler:int, texture:RectangleTexture):void;
        private native function setVideoTextureInternal(sampler:int, texture:VideoTexture):void;
        [API(700)]
        public native function get backBufferWidth():int;
        [API(700)]
        public native function get backBufferHeight():int;
        [API(700)]
        public native function get maxBackBufferWidth():int;
        [API(700)]
        public native function set maxBackBufferWidth(width:int):void;
        [API(700)]
        public native function get maxBackBufferHeight():int;
        [API(700)]
        public native function set maxBackBufferHeight(height:int):void;
        [API(711)]
        public native function drawTrianglesInstanced(indexBuffer:IndexBuffer3D, numInstances:int, firstIndex:int = 0, numTriangles:int = -1):void;
        [API(711)]
        public native function createVertexBufferForInstances(numVertices:int, data32PerVertex:int, instancesPerElement:int, bufferUsage:String = "staticDraw"):VertexBuffer3D;
        [API(705)]
        public native function createVideoTexture():VideoTexture;
        [API(703)]
        public native function setFillMode(fillMode:String):void;
        public native function drawToBitmapData(destination:BitmapData, srcRect:Rectangle = null, destPoint:Point = null):void;
        [API(705)]
        public static native function get supportsVideoTexture():Boolean;
    }
}
