// The document class of the debugged movie, in bytecode with debug lines: its constructor makes a Sample,
// a plain SampleBase, a Dictionary keyed by that Sample and an XML element, calls `f` (lines 20 to 22) from
// line 10, bumps the Sample's counter at line 11, and at line 12 runs `probeExceptions` (exceptions of the
// flags 1, 4 and 0 that the compiled `offer` raises and absorbs, then a caught stack overflow) before it
// throws a string. `f(x)` keeps x + 1 in its local `y` and 2 in a local without a name; the getter
// `stopping` answers 11 at line 30.
package dbgtest {
    import vexil.display.MovieClip;
    import vexil.utils.Dictionary;

    public dynamic class Main extends MovieClip {
        public var sample:Sample;
        public var base:SampleBase;
        public var dict:Dictionary;
        public var tree:XML;
        public function Main() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            findpropstrict dbgtest::Sample
            constructprop dbgtest::Sample, 0
            initproperty sample
            getlocal0
            findpropstrict dbgtest::SampleBase
            constructprop dbgtest::SampleBase, 0
            initproperty base
            getlocal0
            findpropstrict vexil.utils::Dictionary
            constructprop vexil.utils::Dictionary, 0
            initproperty dict
            getlocal0
            getproperty dict
            getlocal0
            getproperty sample
            pushstring "sampled"
            setproperty {""}::[]
            getlocal0
            findpropstrict XML
            pushstring "<a><b/><c/></a>"
            constructprop XML, 1
            initproperty tree
            debugfile "main.as"
            debugline 10
            getlocal0
            pushbyte 4
            callpropvoid f, 1
            debugline 11
            getlocal0
            getproperty sample
            pushbyte 9
            setproperty counter
            debugline 12
            getlocal0
            callpropvoid probeExceptions, 0
            pushstring "boom"
            throw
        }
        public function probeExceptions():void {
            getlocal0
            pushscope
            getlocal0
            pushbyte 1
            callpropvoid offer, 1
            getlocal0
            pushbyte 4
            callpropvoid offer, 1
            getlocal0
            pushbyte 0
            callpropvoid offer, 1
          Ltry:
            getlocal0
            callpropvoid deep, 0
          Lend:
            returnvoid
          Lcatch:
            returnvoid
            .try Ltry Lend Lcatch
        }
        // Raises an exception with the given flags and absorbs it (written by the tests).
        public function offer(flags:int):void;
        public function deep():void {
            getlocal0
            pushscope
            getlocal0
            callpropvoid deep, 0
            returnvoid
        }
        public function get stopping():int {
            debugfile "main.as"
            debugline 30
            pushbyte 11
            returnvalue
        }
        public function f(x:int):void {
            debug 1, "x", 0, 0
            debug 1, "y", 1, 0
            debugfile "main.as"
            debugline 20
            getlocal1
            increment_i
            setlocal2
            pushbyte 2
            setlocal3
            debugline 21
            pushbyte 1
            pop
            debugline 22
            returnvoid
        }
    }
}
