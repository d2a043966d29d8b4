// The document class of the timeline movie: its constructor gives frames 1 to 3 their scripts, whose
// compiled bodies (the test's C++) log what they see and drive the clip.
package displaytest {
    import vexil.display.MovieClip;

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
            pushbyte 1
            getlocal0
            getproperty frame2
            pushbyte 2
            getlocal0
            getproperty frame3
            callpropvoid addFrameScript, 6
            returnvoid
        }
        public function frame1():void;
        public function frame2():void;
        public function frame3():void;
    }
}
