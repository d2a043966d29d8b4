// The font movie's document class: frame 1's script, in bytecode, lists the fonts (each with its name,
// style, type and whether it has glyphs for "AB"), registers font classes, asks font classes for glyphs,
// lists again with the device fonts, and tries Accessibility; `log` (the test's C++) records every answer.
package fonttest {
    import vexil.accessibility.Accessibility;
    import vexil.display.MovieClip;
    import vexil.text.Font;

    // Font classes: the symbol table binds the first four to the movie's fonts; Unbound has no font.
    public class AlphaFont extends Font {}
    public class BetaFont extends Font {}
    public class DeltaFont extends Font {}
    public class GammaFont extends Font {}
    public class Unbound extends Font {}

    public dynamic class Main extends MovieClip {
        public function Main() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 0
            getlocal0
            getproperty frame1
            callpropvoid addFrameScript, 2
            returnvoid
        }
        public function frame1():void {
            getlocal0
            pushscope
            getlocal0
            pushfalse
            callpropvoid list, 1
            getlocal0
            getlex fonttest::BetaFont
            callpropvoid register, 1
            getlocal0
            getlex fonttest::BetaFont
            callpropvoid register, 1
            getlocal0
            getlex fonttest::Unbound
            callpropvoid register, 1
            getlocal0
            pushnull
            callpropvoid register, 1
            getlocal0
            pushfalse
            callpropvoid list, 1
            getlocal0
            findpropstrict fonttest::AlphaFont
            constructprop fonttest::AlphaFont, 0
            pushstring "ABC"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::AlphaFont
            constructprop fonttest::AlphaFont, 0
            pushstring "ABD"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::AlphaFont
            constructprop fonttest::AlphaFont, 0
            pushstring ""
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::BetaFont
            constructprop fonttest::BetaFont, 0
            pushstring "xy"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::BetaFont
            constructprop fonttest::BetaFont, 0
            pushstring "xz"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::DeltaFont
            constructprop fonttest::DeltaFont, 0
            pushstring "pq"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::DeltaFont
            constructprop fonttest::DeltaFont, 0
            pushstring "pr"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::GammaFont
            constructprop fonttest::GammaFont, 0
            pushstring "Hamburg"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::GammaFont
            constructprop fonttest::GammaFont, 0
            pushstring "Ham\uFFFF"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::Unbound
            constructprop fonttest::Unbound, 0
            pushstring ""
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::Unbound
            constructprop fonttest::Unbound, 0
            pushstring "a"
            callpropvoid glyphs, 2
            getlocal0
            findpropstrict fonttest::AlphaFont
            constructprop fonttest::AlphaFont, 0
            pushnull
            callpropvoid glyphs, 2
            getlocal0
            pushtrue
            callpropvoid list, 1
            getlocal0
            callpropvoid accessibility, 0
            returnvoid
        }
        // "fonts N", then "name|style|type|hasGlyphs("AB")" for each font enumerateFonts lists.
        public function list(device:Boolean):void {
            getlocal0
            pushscope
            getlex vexil.text::Font
            getlocal1
            callproperty enumerateFonts, 1
            setlocal2
            getlocal0
            pushstring "fonts "
            getlocal2
            getproperty length
            add
            callpropvoid log, 1
            pushbyte 0
            setlocal3
        Lnext:
            label
            getlocal3
            getlocal2
            getproperty length
            ifge Ldone
            getlocal2
            getlocal3
            getproperty {""}::[]
            setlocal 4
            getlocal0
            getlocal 4
            getproperty fontName
            pushstring "|"
            add
            getlocal 4
            getproperty fontStyle
            add
            pushstring "|"
            add
            getlocal 4
            getproperty fontType
            add
            pushstring "|"
            add
            getlocal 4
            pushstring "AB"
            callproperty hasGlyphs, 1
            add
            callpropvoid log, 1
            getlocal3
            increment_i
            setlocal3
            jump Lnext
        Ldone:
            returnvoid
        }
        // "registered", or "error <id> <message>".
        public function register(c:Class):void {
            getlocal0
            pushscope
        Ltry:
            getlex vexil.text::Font
            getlocal1
            callpropvoid registerFont, 1
            getlocal0
            pushstring "registered"
            callpropvoid log, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal2
            getlocal0
            pushscope
            getlocal0
            pushstring "error "
            getlocal2
            getproperty errorID
            add
            pushstring " "
            add
            getlocal2
            getproperty name
            add
            callpropvoid log, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        // "glyphs <fontName> <answer>", or "error <id> <message>".
        public function glyphs(f:Font, s:String):void {
            getlocal0
            pushscope
        Ltry:
            getlocal0
            pushstring "glyphs "
            getlocal1
            getproperty fontName
            add
            pushstring " "
            add
            getlocal1
            getlocal2
            callproperty hasGlyphs, 1
            add
            callpropvoid log, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal3
            getlocal0
            pushscope
            getlocal0
            pushstring "error "
            getlocal3
            getproperty errorID
            add
            pushstring " "
            add
            getlocal3
            getproperty name
            add
            callpropvoid log, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        // "active <answer>", sendEvent's error, "updated".
        public function accessibility():void {
            getlocal0
            pushscope
            getlocal0
            pushstring "active "
            getlex vexil.accessibility::Accessibility
            getproperty active
            add
            callpropvoid log, 1
        Ltry:
            getlex vexil.accessibility::Accessibility
            getlocal0
            pushbyte 0
            pushbyte 0
            callpropvoid sendEvent, 3
            getlocal0
            pushstring "sent"
            callpropvoid log, 1
        Lend:
            jump Lafter
        Lcatch:
            setlocal1
            getlocal0
            pushscope
            getlocal0
            pushstring "error "
            getlocal1
            getproperty errorID
            add
            pushstring " "
            add
            getlocal1
            getlex vexil.errors::IllegalOperationError
            istypelate
            add
            callpropvoid log, 1
        Lafter:
            getlex vexil.accessibility::Accessibility
            callpropvoid updateProperties, 0
            getlocal0
            pushstring "updated"
            callpropvoid log, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        public function log(value:*):void;
    }
}
