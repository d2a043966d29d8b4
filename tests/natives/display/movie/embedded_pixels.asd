// A BitmapData subclass that a movie links to one of its bitmaps: the bitmap's pixels, whatever size the
// constructor asks for.
package displaytest {
    import vexil.display.BitmapData;

    public class EmbeddedPixels extends BitmapData {
        public function EmbeddedPixels(width:int, height:int) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            constructsuper 2
            returnvoid
        }
    }
}
