// FontWeight: the weights of a font description.
package vexil.text.engine {
    [Version("10")]
    public final class FontWeight {
        public static const NORMAL:String = "normal";
        public static const BOLD:String = "bold";
    }
}
