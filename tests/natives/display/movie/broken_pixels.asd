// A BitmapData subclass linked to a movie's bitmap whose constructor throws.
package displaytest {
    import vexil.display.BitmapData;

    public class BrokenPixels extends BitmapData {
        public function BrokenPixels(width:int, height:int) {
            getlocal0
            pushscope
            pushstring "broken"
            throw
        }
    }
}
