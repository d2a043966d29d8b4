// The text lines movies' document classes: a block of a group of two text elements in "_sans" at 24
// pixels, the first black, the second blue holding a Hebrew word, broken into lines of width 200 until line
// creation answers null; each line is added to the stage under the one before it and its rawTextLength is
// traced, then the block's textLineCreationResult.
package textlines {
    import vexil.display.Sprite;
    import vexil.text.engine.ContentElement;
    import vexil.text.engine.ElementFormat;
    import vexil.text.engine.FontDescription;
    import vexil.text.engine.GroupElement;
    import vexil.text.engine.TextBlock;
    import vexil.text.engine.TextElement;
    import vexil.text.engine.TextLine;

    public class Lines {
        public static function show(host:Sprite, first:String, second:String):void {
            getlocal0
            pushscope
            findpropstrict vexil.text.engine::FontDescription
            pushstring "_sans"
            constructprop vexil.text.engine::FontDescription, 1
            setlocal 4
            getlex __AS3__.vec::Vector
            getlex vexil.text.engine::ContentElement
            applytype 1
            construct 0
            setlocal 5
            getlocal 5
            pushbyte 0
            findpropstrict vexil.text.engine::TextElement
            getlocal2
            findpropstrict vexil.text.engine::ElementFormat
            getlocal 4
            pushbyte 24
            pushbyte 0
            constructprop vexil.text.engine::ElementFormat, 3
            constructprop vexil.text.engine::TextElement, 2
            setproperty {""}::[]
            getlocal 5
            pushbyte 1
            findpropstrict vexil.text.engine::TextElement
            getlocal3
            findpropstrict vexil.text.engine::ElementFormat
            getlocal 4
            pushbyte 24
            pushint 255
            constructprop vexil.text.engine::ElementFormat, 3
            constructprop vexil.text.engine::TextElement, 2
            setproperty {""}::[]
            findpropstrict vexil.text.engine::TextBlock
            findpropstrict vexil.text.engine::GroupElement
            getlocal 5
            constructprop vexil.text.engine::GroupElement, 1
            constructprop vexil.text.engine::TextBlock, 1
            setlocal 6
            pushnull
            setlocal 8
            pushbyte 0
            setlocal 9
        Lnext:
            label
            getlocal 6
            getlocal 8
            pushshort 200
            callproperty createTextLine, 2
            setlocal 7
            getlocal 7
            iffalse Ldone
            getlocal 9
            getlocal 7
            getproperty ascent
            add
            setlocal 9
            getlocal 7
            pushbyte 10
            setproperty x
            getlocal 7
            getlocal 9
            setproperty y
            getlocal 9
            getlocal 7
            getproperty descent
            add
            pushbyte 4
            add
            setlocal 9
            getlocal1
            getlocal 7
            callpropvoid addChild, 1
            findpropstrict trace
            pushstring "line "
            getlocal 7
            getproperty rawTextLength
            add
            callpropvoid trace, 1
            getlocal 7
            setlocal 8
            jump Lnext
        Ldone:
            findpropstrict trace
            pushstring "result "
            getlocal 6
            getproperty textLineCreationResult
            add
            callpropvoid trace, 1
            returnvoid
        }
    }

    public class LinesMovie extends Sprite {
        public function LinesMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex textlines::Lines
            getlocal0
            pushstring "Lines of text made by the engine, "
            pushstring "and \u05E9\u05DC\u05D5\u05DD in blue."
            callpropvoid show, 3
            returnvoid
        }
    }

    // The same block with empty texts: no line is made.
    public class EmptyLinesMovie extends Sprite {
        public function EmptyLinesMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex textlines::Lines
            getlocal0
            pushstring ""
            pushstring ""
            callpropvoid show, 3
            returnvoid
        }
    }
}
