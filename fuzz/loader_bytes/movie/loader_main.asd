// The fuzzed movie's document class: frame 1's script hands the fuzzer the movie's code, and `handle` counts
// the load events it hears.
package fuzzloader {
    import vexil.display.MovieClip;
    import vexil.events.Event;

    public dynamic class LoaderMain extends MovieClip {
        public function LoaderMain() {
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
    }
}
