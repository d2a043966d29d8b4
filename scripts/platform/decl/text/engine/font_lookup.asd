// FontLookup: where a font description looks its font up.
package vexil.text.engine {
    [Version("10")]
    public final class FontLookup {
        public static const DEVICE:String = "device";
        public static const EMBEDDED_CFF:String = "embeddedCFF";
    }
}
