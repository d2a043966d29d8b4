// The embedded-font lines movie's document class: two text-engine lines in the movie's DefineFont4 font
// "FreeSans" (fontLookup "embeddedCFF") at 24 pixels, one with renderingMode "cff" in blue and one with
// "normal" in red, each put on the stage at its own y; each line's rendering mode and rawTextLength are
// traced.
package textlines {
    import vexil.display.Sprite;
    import vexil.text.engine.ElementFormat;
    import vexil.text.engine.FontDescription;
    import vexil.text.engine.TextBlock;
    import vexil.text.engine.TextElement;
    import vexil.text.engine.TextLine;

    public class EmbeddedLines {
        public static function show(host:Sprite, text:String, mode:String, y:Number, colour:uint):void {
            getlocal0
            pushscope
            findpropstrict vexil.text.engine::FontDescription
            pushstring "FreeSans"
            pushstring "normal"
            pushstring "normal"
            pushstring "embeddedCFF"
            getlocal3
            constructprop vexil.text.engine::FontDescription, 5
            setlocal 6
            findpropstrict vexil.text.engine::TextBlock
            findpropstrict vexil.text.engine::TextElement
            getlocal2
            findpropstrict vexil.text.engine::ElementFormat
            getlocal 6
            pushbyte 24
            getlocal 5
            constructprop vexil.text.engine::ElementFormat, 3
            constructprop vexil.text.engine::TextElement, 2
            constructprop vexil.text.engine::TextBlock, 1
            pushnull
            pushshort 400
            callproperty createTextLine, 2
            setlocal 7
            getlocal 7
            pushbyte 10
            setproperty x
            getlocal 7
            getlocal 4
            setproperty y
            getlocal1
            getlocal 7
            callpropvoid addChild, 1
            findpropstrict trace
            pushstring "line "
            getlocal3
            add
            pushstring " "
            add
            getlocal 7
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
            callpropvoid show, 5
            getlex textlines::EmbeddedLines
            getlocal0
            pushstring "Engine, normal"
            pushstring "normal"
            pushshort 130
            pushint 12599360
            callpropvoid show, 5
            returnvoid
        }
    }
}
