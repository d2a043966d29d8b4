// Font: an embedded or device font. Every member is native; the class lists the fonts and registers
// the font classes of a movie.
package vexil.text {
    [native(cls="FontClass", instance="FontObject")]
    public class Font {
        public static native function enumerateFonts(enumerateDeviceFonts:Boolean = false):Array;
        public static native function registerFont(font:Class):void;
        public native function get fontName():String;
        public native function get fontStyle():String;
        public native function get fontType():String;
        public native function hasGlyphs(str:String):Boolean;
    }
}
