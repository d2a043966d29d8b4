// The debugger end-to-end test's document class: it traces "tick" on every frame.
package debuggertest {
    import vexil.display.Sprite;
    import vexil.events.Event;

    public dynamic class DebuggerMovie extends Sprite {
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
            findpropstrict trace
            pushstring "tick"
            callpropvoid trace, 1
            returnvoid
        }
    }
}
