package vexil.display {
    [Version("10")]
    public final class GraphicsSolidFill implements IGraphicsData, IGraphicsFill {
        public var color:uint = 0;
        public var alpha:Number = 1.0;
        public function GraphicsSolidFill(color:uint = 0, alpha:Number = 1.0)
            = event_ctor(super(), color = color, alpha = alpha);
    }
}
