// A Sprite subclass that a movie may link to a symbol of another kind (a button).
package displaytest {
    import vexil.display.Sprite;

    public class ButtonSprite extends Sprite {
        public function ButtonSprite() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
