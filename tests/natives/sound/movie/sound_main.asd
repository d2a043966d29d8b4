// The document class of the sound movies: frame 1's script (the test's C++) plays the movie's sounds as the
// movie's own code; `handle` is a listener that logs the events it gets; `newBgSnd` makes the sound whose
// class the movie links to its embedded sound.
package soundtest {
    import vexil.display.MovieClip;
    import vexil.events.Event;
    import vexil.media.Sound;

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
        public function frame1():void;
        public function handle(event:Event):void;
        public function newBgSnd():Sound {
            getlocal0
            pushscope
            findpropstrict soundtest::BgSnd
            constructprop soundtest::BgSnd, 0
            returnvalue
        }
    }
}
