// PrintMethod: how a page is sent to the printer.
package vexil.printing {
    public final class PrintMethod {
        public static const AUTO:String = "auto";
        public static const VECTOR:String = "vector";
        public static const BITMAP:String = "bitmap";
    }
}
