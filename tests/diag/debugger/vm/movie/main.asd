// The document class of the debugged movie, in bytecode with debug lines: its constructor calls `f`
// (lines 20 and 21) from line 10, then throws a string at line 12.
package dbgtest {
    import vexil.display.MovieClip;

    public dynamic class Main extends MovieClip {
        public function Main() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            debugfile "main.as"
            debugline 10
            getlocal0
            callpropvoid f, 0
            debugline 11
            pushbyte 2
            pop
            debugline 12
            pushstring "boom"
            throw
        }
        public function f():void {
            debugfile "main.as"
            debugline 20
            pushbyte 1
            pop
            debugline 21
            returnvoid
        }
    }
}
