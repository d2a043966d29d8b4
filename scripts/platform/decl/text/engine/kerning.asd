// Kerning: the kerning settings of an element format.
package vexil.text.engine {
    [Version("10")]
    public final class Kerning {
        public static const ON:String = "on";
        public static const OFF:String = "off";
        public static const AUTO:String = "auto";
    }
}
