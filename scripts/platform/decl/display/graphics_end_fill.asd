package vexil.display {
    [Version("10")]
    public final class GraphicsEndFill implements IGraphicsData, IGraphicsFill {
    }
}
