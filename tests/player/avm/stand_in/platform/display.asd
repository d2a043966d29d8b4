// Stand-ins of the platform's display classes for the tests of the player's script host: named and derived
// as the player expects them. The display object's constructor binds the new object to the node under
// construction; record() appends a line to the test's log.
package vexil.display {
    public native function bindNode(object:Object):void;
    public native function record(text:String):void;

    public class DisplayObject {
        public function DisplayObject() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict vexil.display.bindNode
            getlocal0
            callpropvoid vexil.display.bindNode, 1
            returnvoid
        }
    }
    public class Shape extends DisplayObject {
    }
    public class Sprite extends DisplayObject {
    }
    public dynamic class MovieClip extends Sprite {
    }
}
