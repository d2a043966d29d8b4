// The document class of the text movie: frame 1's script, in bytecode, runs one block of text field calls
// on a field it makes and then on the edit-text field the timeline placed ("placed"); `log` (the test's
// C++) records every answer.
package texttest {
    import vexil.display.MovieClip;
    import vexil.text.TextField;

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
            findpropstrict vexil.text::TextField
            constructprop vexil.text::TextField, 0
            callpropvoid report, 1
            getlocal0
            getlocal0
            getproperty placed
            callpropvoid report, 1
            returnvoid
        }
        // Sets the default format (the embedded font "Test" at 20 points), the text, the HTML text, word
        // wrap and the width, then logs the line count, the text width, the first line's ascent and the
        // HTML text.
        public function report(field:TextField):void {
            getlocal0
            pushscope
            getlocal1
            getproperty defaultTextFormat
            setlocal2
            getlocal2
            pushstring "Test"
            setproperty font
            getlocal2
            pushbyte 20
            setproperty size
            getlocal1
            pushtrue
            setproperty embedFonts
            getlocal1
            getlocal2
            setproperty defaultTextFormat
            getlocal1
            pushstring "first words"
            setproperty text
            getlocal1
            pushstring "one two three four five"
            setproperty htmlText
            getlocal1
            pushtrue
            setproperty wordWrap
            getlocal1
            pushshort 100
            setproperty width
            getlocal0
            getlocal1
            getproperty numLines
            callpropvoid log, 1
            getlocal0
            getlocal1
            getproperty textWidth
            callpropvoid log, 1
            getlocal0
            getlocal1
            pushbyte 0
            callproperty getLineMetrics, 1
            getproperty ascent
            callpropvoid log, 1
            getlocal0
            getlocal1
            getproperty htmlText
            callpropvoid log, 1
            returnvoid
        }
        public function log(value:*):void;
    }
}
