// Breaks into an attached script debugger.
package vexil.debugger {
    public native function enterDebugger():void;
}
