// A Sprite subclass whose addChild refuses every child, for a Loader's requested content parent.
package displaytest {
    import vexil.display.DisplayObject;
    import vexil.display.Sprite;

    public class RefusingSprite extends Sprite {
        public function RefusingSprite() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override public function addChild(child:DisplayObject):DisplayObject {
            findpropstrict Error
            pushstring "refused"
            pushbyte 5
            constructprop Error, 2
            throw
        }
    }
}
