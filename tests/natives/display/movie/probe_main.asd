// The document class of the probe movies: frame 1's script (the test's C++) runs whatever the test asks of
// the movie's own code, with the movie's code context; `handle` is a listener that logs the events it gets.
package displaytest {
    import vexil.display.MovieClip;
    import vexil.events.Event;

    public dynamic class ProbeMain extends MovieClip {
        public function ProbeMain() {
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
