// StageTextMovie: a StageText on the stage of the desktop, which has no native text inputs. It traces the
// text it keeps, every focus, keyboard and soft-keyboard event it hears (none is expected), and a pixel of
// a bitmap it asked the input to draw into (left as it was).
package platformclasses {
    import vexil.display.BitmapData;
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.geom.Rectangle;
    import vexil.text.StageText;

    public dynamic class StageTextMovie extends Sprite {
        public function StageTextMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict vexil.text::StageText
            constructprop vexil.text::StageText, 0
            setlocal1
            getlocal1
            getlocal0
            getproperty stage
            setproperty stage
            getlocal1
            findpropstrict vexil.geom::Rectangle
            pushbyte 10
            pushbyte 10
            pushbyte 40
            pushbyte 20
            constructprop vexil.geom::Rectangle, 4
            setproperty viewPort
            getlocal1
            pushstring "focusIn"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "keyDown"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "softKeyboardActivate"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "kept"
            setproperty text
            getlocal1
            callpropvoid assignFocus, 0
            findpropstrict trace
            pushstring "text "
            getlocal1
            getproperty text
            add
            callpropvoid trace, 1
            findpropstrict vexil.display::BitmapData
            pushbyte 40
            pushbyte 20
            pushfalse
            pushint 2241348
            constructprop vexil.display::BitmapData, 4
            setlocal2
            getlocal1
            getlocal2
            callpropvoid drawViewPortToBitmapData, 1
            findpropstrict trace
            pushstring "pixel "
            getlocal2
            pushbyte 5
            pushbyte 5
            callproperty getPixel32, 2
            pushbyte 16
            callproperty toString, 1
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onEvent(event:Event):void {
            findpropstrict trace
            pushstring "event "
            getlocal1
            getproperty type
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
