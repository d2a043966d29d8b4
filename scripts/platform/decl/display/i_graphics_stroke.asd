package vexil.display {
    [Version("10")]
    public interface IGraphicsStroke {
    }
}
