// TextDisplayMode: the display kinds the text renderer may assume.
package vexil.text {
    public final class TextDisplayMode {
        public static const LCD:String = "lcd";
        public static const CRT:String = "crt";
        public static const DEFAULT:String = "default";
    }
}
