// A movie's text field, made by the movie's own code as a game's script makes one.
package probe {
    import vexil.text.TextField;

    public class TextMaker {
        public static function make():TextField {
            getlocal0
            pushscope
            findpropstrict vexil.text::TextField
            constructprop vexil.text::TextField, 0
            returnvalue
        }
    }
}
// A movie's text lines: the engine makes a line as a display object of the movie whose code asks for it.
package probe {
    import vexil.text.engine.TextBlock;
    import vexil.text.engine.TextLine;

    public class LineMaker {
        public static function create(block:TextBlock, previous:TextLine, width:Number, fit:Boolean):TextLine {
            getlocal0
            pushscope
            getlocal1
            getlocal2
            getlocal3
            pushdouble 0
            getlocal 4
            callproperty createTextLine, 4
            returnvalue
        }
        public static function createAt(block:TextBlock, previous:TextLine, width:Number, offset:Number, fit:Boolean):TextLine {
            getlocal0
            pushscope
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            getlocal 5
            callproperty createTextLine, 4
            returnvalue
        }
        public static function recreate(block:TextBlock, reused:TextLine, previous:TextLine, width:Number):TextLine {
            getlocal0
            pushscope
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            callproperty recreateTextLine, 3
            returnvalue
        }
    }
}
// The movie's question whether it embeds a CFF font: the answer looks among the asking movie's fonts.
package probe {
    import vexil.text.engine.FontDescription;

    public class FontCheck {
        public static function embedded(name:String, weight:String, posture:String):Boolean {
            getlocal0
            pushscope
            getlex vexil.text.engine::FontDescription
            getlocal1
            getlocal2
            getlocal3
            callproperty isFontCompatible, 3
            returnvalue
        }
    }
}
