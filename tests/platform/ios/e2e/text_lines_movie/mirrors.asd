// The mirrors movie's document class: one text-engine line of two elements in "_sans" at 24 pixels, each
// mirrored to an EventDispatcher whose "click", "mouseOver" and "mouseOut" listeners trace, across the
// middle of the stage (baseline at 85, from x = 10). It traces the line's region count, the block's dump
// and the fonts that Font.enumerateFonts(true) lists.
package textlines {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.events.EventDispatcher;
    import vexil.text.Font;
    import vexil.text.engine.ContentElement;
    import vexil.text.engine.ElementFormat;
    import vexil.text.engine.FontDescription;
    import vexil.text.engine.GroupElement;
    import vexil.text.engine.TextBlock;
    import vexil.text.engine.TextElement;
    import vexil.text.engine.TextLine;

    // Traces "<name> <type> <eventPhase> <bubbles>" for each event it hears.
    public class MirrorTrace {
        public var name:String;

        public function MirrorTrace(name:String) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty name
            returnvoid
        }
        public function heard(e:Event):void {
            getlocal0
            pushscope
            findpropstrict trace
            getlocal0
            getproperty name
            pushstring " "
            add
            getlocal1
            getproperty type
            add
            pushstring " "
            add
            getlocal1
            getproperty eventPhase
            add
            pushstring " "
            add
            getlocal1
            getproperty bubbles
            add
            callpropvoid trace, 1
            returnvoid
        }
        // A dispatcher whose three listeners trace under the name.
        public static function mirror(name:String):EventDispatcher {
            getlocal0
            pushscope
            findpropstrict vexil.events::EventDispatcher
            constructprop vexil.events::EventDispatcher, 0
            setlocal2
            findpropstrict textlines::MirrorTrace
            getlocal1
            constructprop textlines::MirrorTrace, 1
            setlocal3
            getlocal2
            pushstring "click"
            getlocal3
            getproperty heard
            callpropvoid addEventListener, 2
            getlocal2
            pushstring "mouseOver"
            getlocal3
            getproperty heard
            callpropvoid addEventListener, 2
            getlocal2
            pushstring "mouseOut"
            getlocal3
            getproperty heard
            callpropvoid addEventListener, 2
            getlocal2
            returnvalue
        }
    }

    public class MirrorsMovie extends Sprite {
        public function MirrorsMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict vexil.text.engine::FontDescription
            pushstring "_sans"
            constructprop vexil.text.engine::FontDescription, 1
            setlocal1
            getlex __AS3__.vec::Vector
            getlex vexil.text.engine::ContentElement
            applytype 1
            construct 0
            setlocal2
            getlocal2
            pushbyte 0
            findpropstrict vexil.text.engine::TextElement
            pushstring "Tap here "
            findpropstrict vexil.text.engine::ElementFormat
            getlocal1
            pushbyte 24
            pushbyte 0
            constructprop vexil.text.engine::ElementFormat, 3
            getlex textlines::MirrorTrace
            pushstring "first"
            callproperty mirror, 1
            constructprop vexil.text.engine::TextElement, 3
            setproperty {""}::[]
            getlocal2
            pushbyte 1
            findpropstrict vexil.text.engine::TextElement
            pushstring "and there"
            findpropstrict vexil.text.engine::ElementFormat
            getlocal1
            pushbyte 24
            pushint 255
            constructprop vexil.text.engine::ElementFormat, 3
            getlex textlines::MirrorTrace
            pushstring "second"
            callproperty mirror, 1
            constructprop vexil.text.engine::TextElement, 3
            setproperty {""}::[]
            findpropstrict vexil.text.engine::TextBlock
            findpropstrict vexil.text.engine::GroupElement
            getlocal2
            constructprop vexil.text.engine::GroupElement, 1
            constructprop vexil.text.engine::TextBlock, 1
            setlocal3
            getlocal3
            pushnull
            pushshort 400
            callproperty createTextLine, 2
            setlocal 4
            getlocal 4
            pushbyte 10
            setproperty x
            getlocal 4
            pushbyte 85
            setproperty y
            getlocal0
            getlocal 4
            callpropvoid addChild, 1
            findpropstrict trace
            pushstring "regions "
            getlocal 4
            getproperty mirrorRegions
            getproperty length
            add
            callpropvoid trace, 1
            findpropstrict trace
            getlocal3
            callproperty dump, 0
            callpropvoid trace, 1
            getlex vexil.text::Font
            pushtrue
            callproperty enumerateFonts, 1
            setlocal 5
            pushbyte 0
            setlocal 6
        Lnext:
            label
            getlocal 6
            getlocal 5
            getproperty length
            ifge Ldone
            getlocal 5
            getlocal 6
            getproperty {""}::[]
            setlocal 7
            findpropstrict trace
            pushstring "font "
            getlocal 7
            getproperty fontName
            add
            pushstring " "
            add
            getlocal 7
            getproperty fontStyle
            add
            pushstring " "
            add
            getlocal 7
            getproperty fontType
            add
            callpropvoid trace, 1
            getlocal 6
            increment_i
            setlocal 6
            jump Lnext
        Ldone:
            returnvoid
        }
    }
}
