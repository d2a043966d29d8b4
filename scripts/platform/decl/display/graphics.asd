// The drawing surface of shapes and sprites. The drawing primitives are natives; the circle and
// ellipse shortcuts and the drawing-data members are compiled.
package vexil.display {
    import vexil.geom.Matrix;

    [native(cls="GraphicsClass", instance="GraphicsObject", construct="native")]
    public final class Graphics {
        public native function clear():void;
        public native function beginFill(color:uint, alpha:Number = 1.0):void;
        public native function beginGradientFill(type:String, colors:Array, alphas:Array, ratios:Array, matrix:Matrix = null, spreadMethod:String = "pad", interpolationMethod:String = "rgb", focalPointRatio:Number = 0):void;
        public native function beginBitmapFill(bitmap:BitmapData, matrix:Matrix = null, repeat:Boolean = true, smooth:Boolean = false):void;
        [API(662)]
        public native function beginShaderFill(shader:Shader, matrix:Matrix = null):void;
        public native function lineGradientStyle(type:String, colors:Array, alphas:Array, ratios:Array, matrix:Matrix = null, spreadMethod:String = "pad", interpolationMethod:String = "rgb", focalPointRatio:Number = 0):void;
        public native function lineStyle(thickness:Number = undefined, color:uint = 0, alpha:Number = 1.0, pixelHinting:Boolean = false, scaleMode:String = "normal", caps:String = null, joints:String = null, miterLimit:Number = 3):void;
        public native function drawRect(x:Number, y:Number, width:Number, height:Number):void;
        public native function drawRoundRect(x:Number, y:Number, width:Number, height:Number, ellipseWidth:Number, ellipseHeight:Number = undefined):void;
        [Inspectable(environment="none")]
        public native function drawRoundRectComplex(x:Number, y:Number, width:Number, height:Number, topLeftRadius:Number, topRightRadius:Number, bottomLeftRadius:Number, bottomRightRadius:Number):void;
        public function drawCircle(x:Number, y:Number, radius:Number):void;
        public function drawEllipse(x:Number, y:Number, width:Number, height:Number):void;
        public native function moveTo(x:Number, y:Number):void;
        public native function lineTo(x:Number, y:Number):void;
        public native function curveTo(controlX:Number, controlY:Number, anchorX:Number, anchorY:Number):void;
        [API(674)]
        public native function cubicCurveTo(controlX1:Number, controlY1:Number, controlX2:Number, controlY2:Number, anchorX:Number, anchorY:Number):void;
        public native function endFill():void;
        [API(662)]
        public native function copyFrom(sourceGraphics:Graphics):void;
        [API(662)]
        public native function lineBitmapStyle(bitmap:BitmapData, matrix:Matrix = null, repeat:Boolean = true, smooth:Boolean = false):void;
        [API(662)]
        public native function lineShaderStyle(shader:Shader, matrix:Matrix = null):void;
        [API(662)]
        public native function drawPath(commands:Vector.<int>, data:Vector.<Number>, winding:String = "evenOdd"):void;
        [API(662)]
        public native function drawTriangles(vertices:Vector.<Number>, indices:Vector.<int> = null, uvtData:Vector.<Number> = null, culling:String = "none"):void;
        private function drawPathObject(path:IGraphicsPath):void;
        private function beginFillObject(fill:IGraphicsFill):void;
        private function beginStrokeObject(stroke:IGraphicsStroke):void;
        [API(662)]
        public function drawGraphicsData(graphicsData:Vector.<IGraphicsData>):void;
        private native function nativeGetGraphicsData(result:Vector.<IGraphicsData>, recurse:Boolean):void;
        [API(686)]
        public function readGraphicsData(recurse:Boolean = true):Vector.<IGraphicsData>;
    }
}
