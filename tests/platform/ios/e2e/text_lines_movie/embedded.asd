// The embedded-font lines movies' document classes: two text-engine lines in the movie's DefineFont4 font
// (fontLookup "embeddedCFF") at 24 pixels, one with renderingMode "cff" in blue and one with "normal" in red,
// each put on the stage at its own y; each line's rendering mode and rawTextLength are traced. The font is
// "FreeSans" (CFF outlines) for EmbeddedLinesMovie and "DejaVu Sans" (TrueType outlines) for
// EmbeddedTrueTypeLinesMovie.
package textlines {
    import vexil.display.Sprite;
    import vexil.text.engine.ElementFormat;
    import vexil.text.engine.FontDescription;
    import vexil.text.engine.TextBlock;
    import vexil.text.engine.TextElement;
    import vexil.text.engine.TextLine;

    public class EmbeddedLines {
        public static function show(host:Sprite, text:String, mode:String, y:Number, colour:uint,
                                    font:String):void {
            getlocal0
            pushscope
            findpropstrict vexil.text.engine::FontDescription
            getlocal 6
            pushstring "normal"
            pushstring "normal"
            pushstring "embeddedCFF"
            getlocal3
            constructprop vexil.text.engine::FontDescription, 5
            setlocal 7
            findpropstrict vexil.text.engine::TextBlock
            findpropstrict vexil.text.engine::TextElement
            getlocal2
            findpropstrict vexil.text.engine::ElementFormat
            getlocal 7
            pushbyte 24
            getlocal 5
            constructprop vexil.text.engine::ElementFormat, 3
            constructprop vexil.text.engine::TextElement, 2
            constructprop vexil.text.engine::TextBlock, 1
            pushnull
            pushshort 400
            callproperty createTextLine, 2
            setlocal 8
            getlocal 8
            pushbyte 10
            setproperty x
            getlocal 8
            getlocal 4
            setproperty y
            getlocal1
            getlocal 8
            callpropvoid addChild, 1
            findpropstrict trace
            pushstring "line "
            getlocal3
            add
            pushstring " "
            add
            getlocal 8
            getproperty rawTextLength
            add
            callpropvoid trace, 1
            returnvoid
        }
    }

    public class EmbeddedLinesMovie extends Sprite {
        public function EmbeddedLinesMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex textlines::EmbeddedLines
            getlocal0
            pushstring "Engine, cff"
            pushstring "cff"
            pushshort 90
            pushint 2113728
            pushstring "FreeSans"
            callpropvoid show, 6
            getlex textlines::EmbeddedLines
            getlocal0
            pushstring "Engine, normal"
            pushstring "normal"
            pushshort 130
            pushint 12599360
            pushstring "FreeSans"
            callpropvoid show, 6
            returnvoid
        }
    }

    public class EmbeddedTrueTypeLinesMovie extends Sprite {
        public function EmbeddedTrueTypeLinesMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex textlines::EmbeddedLines
            getlocal0
            pushstring "Engine, cff"
            pushstring "cff"
            pushshort 90
            pushint 2113728
            pushstring "DejaVu Sans"
            callpropvoid show, 6
            getlex textlines::EmbeddedLines
            getlocal0
            pushstring "Engine, normal"
            pushstring "normal"
            pushshort 130
            pushint 12599360
            pushstring "DejaVu Sans"
            callpropvoid show, 6
            returnvoid
        }
    }
}
