package vexil.display {
    import vexil.geom.Matrix;

    [Version("10")]
    public final class GraphicsBitmapFill implements IGraphicsData, IGraphicsFill {
        public var bitmapData:BitmapData;
        public var matrix:Matrix;
        public var repeat:Boolean;
        public var smooth:Boolean;
        public function GraphicsBitmapFill(bitmapData:BitmapData = null, matrix:Matrix = null, repeat:Boolean = true, smooth:Boolean = false)
            = event_ctor(super(), bitmapData = bitmapData, matrix = matrix, repeat = repeat, smooth = smooth);
    }
}
