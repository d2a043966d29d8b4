package vexil.display {
    public interface IBitmapDrawable {
    }
}
