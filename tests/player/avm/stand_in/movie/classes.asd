// A movie's own classes: the root class, symbol classes of its clips, and classes the player must refuse.
// Each constructor logs its class name after its base constructor has bound it to its node.
package {
    import vexil.display.MovieClip;
    import vexil.display.Shape;

    public dynamic class Main extends MovieClip {
        public function Main() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict vexil.display.record
            pushstring "Main"
            callpropvoid vexil.display.record, 1
            returnvoid
        }
        // The frame script of frame 1: logs what the instance name "kid" holds.
        public function frame1():void {
            findpropstrict vexil.display.record
            pushstring "frame1 kid="
            getlocal0
            getproperty kid
            add
            callpropvoid vexil.display.record, 1
            returnvoid
        }
    }
    public dynamic class Child extends MovieClip {
        public function Child() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict vexil.display.record
            pushstring "Child"
            callpropvoid vexil.display.record, 1
            returnvoid
        }
    }
    public dynamic class Other extends MovieClip {
    }
    public class ShapeRoot extends Shape {
    }
    public class Plain {
    }
}
