// The profiler switches: profiling on or off, and the outline of the regions redrawn in a frame.
package vexil.profiler {
    public native function profile(on:Boolean):void;
    public native function showRedrawRegions(on:Boolean, color:uint = 16711680):void;
}
