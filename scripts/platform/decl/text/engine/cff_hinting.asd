// CFFHinting: the hinting kinds of compact font outlines.
package vexil.text.engine {
    [Version("10")]
    public final class CFFHinting {
        public static const NONE:String = "none";
        public static const HORIZONTAL_STEM:String = "horizontalStem";
    }
}
