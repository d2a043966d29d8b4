// The debugger end-to-end test's document class, in bytecode with debug lines (file "debugger_movie.as"):
// every frame traces "tick" (line 10) and counts itself (line 11). The first frame also traces the stack
// text of a new Error, whose source lines only a player with a script machine debugger gives (line 12).
// The third frame calls `f(4)` (lines 20 to 22, tracing x at 21) from line 13 and then `g` (line 30, an
// uncaught Error "kaboom") from line 14. The fourth frame calls `h` from line 15, which throws an Error
// "caught" at line 35 and catches it, tracing "handled" at line 36. The fifth frame calls `spinOverPoints`
// (line 40), which traces "spin", adds Points (a compiled platform method) without a line event while
// `spin` holds (only a tool turns it on) at line 70041, past the narrow location form's 16 bits, and
// traces "spun" (line 70042).
package debuggertest {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.geom.Point;

    public dynamic class DebuggerMovie extends Sprite {
        public var frames:int = 0;
        public var spin:Boolean = false;
        public function DebuggerMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            pushscope
            debugfile "debugger_movie.as"
            debugline 10
            findpropstrict trace
            pushstring "tick"
            callpropvoid trace, 1
            debugline 11
            getlocal0
            getlocal0
            getproperty frames
            increment_i
            setproperty frames
            getlocal0
            getproperty frames
            pushbyte 1
            ifne notFirst
            debugline 12
            findpropstrict trace
            findpropstrict String
            findpropstrict Error
            pushstring "probe"
            constructprop Error, 1
            callproperty getStackTrace, 0
            callproperty String, 1
            callpropvoid trace, 1
          notFirst:
            label
            getlocal0
            getproperty frames
            pushbyte 3
            ifne notThird
            debugline 13
            getlocal0
            pushbyte 4
            callpropvoid f, 1
            debugline 14
            getlocal0
            callpropvoid g, 0
          notThird:
            label
            getlocal0
            getproperty frames
            pushbyte 4
            ifne notFourth
            debugline 15
            getlocal0
            callpropvoid h, 0
          notFourth:
            label
            getlocal0
            getproperty frames
            pushbyte 5
            ifne done
            getlocal0
            callpropvoid spinOverPoints, 0
          done:
            label
            returnvoid
        }
        public function f(x:int):void {
            debug 1, "x", 0, 0
            debugfile "debugger_movie.as"
            debugline 20
            getlocal1
            increment_i
            pop
            debugline 21
            findpropstrict trace
            getlocal1
            callpropvoid trace, 1
            debugline 22
            returnvoid
        }
        public function g():void {
            debugfile "debugger_movie.as"
            debugline 30
            findpropstrict Error
            pushstring "kaboom"
            constructprop Error, 1
            throw
        }
        public function h():void {
            getlocal0
            pushscope
            debugfile "debugger_movie.as"
            debugline 35
          Ltry:
            findpropstrict Error
            pushstring "caught"
            constructprop Error, 1
            throw
          Lend:
            returnvoid
          Lcatch:
            setlocal1
            getlocal0
            pushscope
            debugline 36
            findpropstrict trace
            pushstring "handled"
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        public function spinOverPoints():void {
            debugfile "debugger_movie.as"
            debugline 40
            findpropstrict trace
            pushstring "spin"
            callpropvoid trace, 1
            debugline 70041
            findpropstrict vexil.geom::Point
            pushbyte 0
            pushbyte 0
            constructprop vexil.geom::Point, 2
            setlocal1
            findpropstrict vexil.geom::Point
            pushbyte 1
            pushbyte 1
            constructprop vexil.geom::Point, 2
            setlocal2
            pushbyte 0
            setlocal3
          loop:
            label
            getlocal0
            getproperty spin
            iffalse out
            getlocal1
            getlocal2
            callproperty add, 1
            setlocal1
            inclocal_i 3
            getlocal3
            pushint 2000000
            iflt loop
          out:
            label
            debugline 70042
            findpropstrict trace
            pushstring "spun"
            callpropvoid trace, 1
            returnvoid
        }
    }
}
