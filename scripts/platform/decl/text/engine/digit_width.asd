// DigitWidth: the digit widths of an element format.
package vexil.text.engine {
    [Version("10")]
    public final class DigitWidth {
        public static const DEFAULT:String = "default";
        public static const PROPORTIONAL:String = "proportional";
        public static const TABULAR:String = "tabular";
    }
}
