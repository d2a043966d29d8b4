// KeyboardType: the kinds of physical keyboard a device can have.
package vexil.ui {
    [Version("10.1")]
    public final class KeyboardType {
        public static const ALPHANUMERIC:String = "alphanumeric";
        public static const KEYPAD:String = "keypad";
        public static const NONE:String = "none";
    }
}
