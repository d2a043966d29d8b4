// FontPosture: the postures of a font description.
package vexil.text.engine {
    [Version("10")]
    public final class FontPosture {
        public static const NORMAL:String = "normal";
        public static const ITALIC:String = "italic";
    }
}
