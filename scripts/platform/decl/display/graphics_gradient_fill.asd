package vexil.display {
    import vexil.geom.Matrix;

    [Version("10")]
    public final class GraphicsGradientFill implements IGraphicsData, IGraphicsFill {
        private var _type:String;
        public var colors:Array;
        public var alphas:Array;
        public var ratios:Array;
        public var matrix:Matrix;
        private var _spreadMethod:String;
        private var _interpolationMethod:String;
        public var focalPointRatio:Number;
        public function GraphicsGradientFill(type:String = "linear", colors:Array = null, alphas:Array = null, ratios:Array = null, matrix:* = null, spreadMethod:* = "pad", interpolationMethod:String = "rgb", focalPointRatio:Number = 0);
        public function get type():String = field_get(_type);
        public function set type(value:String):void;
        public function get spreadMethod():String = field_get(_spreadMethod);
        public function set spreadMethod(value:String):void;
        public function get interpolationMethod():String = field_get(_interpolationMethod);
        public function set interpolationMethod(value:String):void;
    }
}
