// DigitCase: the digit cases of an element format.
package vexil.text.engine {
    [Version("10")]
    public final class DigitCase {
        public static const DEFAULT:String = "default";
        public static const LINING:String = "lining";
        public static const OLD_STYLE:String = "oldStyle";
    }
}
