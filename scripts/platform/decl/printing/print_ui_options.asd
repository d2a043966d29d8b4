// PrintUIOptions: the page range offered by the print dialog.
package vexil.printing {
    public class PrintUIOptions {
        public var minPage:uint = 0;
        public var maxPage:uint = 0;
        public var disablePageRange:Boolean = false;
    }
}
