// Context3DClearMask: the buffers that the context's clear empties, as bits.
package vexil.display3D {
    public final class Context3DClearMask {
        public static const COLOR:int = 1;
        public static const DEPTH:int = 2;
        public static const STENCIL:int = 4;
        public static const ALL:int = 7;  // COLOR | DEPTH | STENCIL
    }
}
