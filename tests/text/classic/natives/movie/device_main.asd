// The document class of the device-text movie: frame 1's script makes a field in the device font "_sans"
// at 14 points, word-wrapped, 180 pixels wide, below the edit-text field the timeline placed ("placed",
// no font in its tag) and adds it to the stage; `log` records the text width and the first line's width
// and ascent of both fields.
package texttest {
    import vexil.display.MovieClip;
    import vexil.text.TextField;
    import vexil.text.TextFormat;

    public dynamic class DeviceMain extends MovieClip {
        public function DeviceMain() {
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
            findpropstrict vexil.text::TextField
            constructprop vexil.text::TextField, 0
            coerce vexil.text::TextField
            setlocal1
            getlocal1
            getproperty defaultTextFormat
            setlocal2
            getlocal2
            pushstring "_sans"
            setproperty font
            getlocal2
            pushbyte 14
            setproperty size
            getlocal2
            pushdouble 2121920
            setproperty color
            getlocal1
            getlocal2
            setproperty defaultTextFormat
            getlocal1
            pushtrue
            setproperty wordWrap
            getlocal1
            pushshort 180
            setproperty width
            getlocal1
            pushshort 60
            setproperty height
            getlocal1
            pushbyte 10
            setproperty x
            getlocal1
            pushshort 84
            setproperty y
            getlocal1
            pushstring "Script text in _sans at fourteen points wraps"
            setproperty text
            getlocal0
            getlocal1
            callpropvoid addChild, 1
            getlocal0
            getlocal0
            getproperty placed
            callpropvoid report, 1
            getlocal0
            getlocal1
            callpropvoid report, 1
            returnvoid
        }
        public function report(field:TextField):void {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getproperty textWidth
            callpropvoid log, 1
            getlocal1
            pushbyte 0
            callproperty getLineMetrics, 1
            setlocal2
            getlocal0
            getlocal2
            getproperty width
            callpropvoid log, 1
            getlocal0
            getlocal2
            getproperty ascent
            callpropvoid log, 1
            returnvoid
        }
        public function log(value:*):void;
    }
}
