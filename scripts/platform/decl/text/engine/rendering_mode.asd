// RenderingMode: the rendering modes of a font description.
package vexil.text.engine {
    [Version("10")]
    public final class RenderingMode {
        public static const NORMAL:String = "normal";
        public static const CFF:String = "cff";
    }
}
