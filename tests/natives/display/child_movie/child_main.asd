// The document class of a movie that a Loader loads: its own library, so its classes are defined in the
// loaded movie's own domain. Frame 1's script (the test's C++) throws; `bridged` is a method of its own
// that it may publish (the test's C++ again).
package displaytestchild {
    import vexil.display.MovieClip;

    public dynamic class ChildMain extends MovieClip {
        public function ChildMain() {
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
        public function bridged(value:*):*;
    }
}
