// A subclass of a library filter, whose clone is the library class's.
package displaytest {
    import vexil.filters.ConvolutionFilter;

    public class SharpenFilter extends ConvolutionFilter {
        public function SharpenFilter() {
            getlocal0
            pushscope
            getlocal0
            pushbyte 3
            pushbyte 1
            constructsuper 2
            returnvoid
        }
    }
}
