// A Bitmap subclass that a movie links to one of its bitmaps: it shows that bitmap when constructed.
package displaytest {
    import vexil.display.Bitmap;

    public class EmbeddedPicture extends Bitmap {
        public function EmbeddedPicture() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
