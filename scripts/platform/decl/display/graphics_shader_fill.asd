package vexil.display {
    import vexil.geom.Matrix;

    [Version("10")]
    public final class GraphicsShaderFill implements IGraphicsData, IGraphicsFill {
        public var shader:Shader;
        public var matrix:Matrix;
        public function GraphicsShaderFill(shader:Shader = null, matrix:Matrix = null)
            = event_ctor(super(), shader = shader, matrix = matrix);
    }
}
