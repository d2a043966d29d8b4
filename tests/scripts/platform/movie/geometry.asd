// A movie's geometry subclasses: a point whose length is always 100 and whose subtract answers itself,
// a matrix whose identity leaves the mark a = 7 and whose createBox the mark a = 9, a rectangle that
// always says it is empty, and a vector whose setTo adds 100 to x, so the tests see which calls go
// through the object.
package probe {
    import vexil.geom.Point;
    import vexil.geom.Matrix;
    import vexil.geom.Rectangle;
    import vexil.geom.Vector3D;

    public class LongPoint extends Point {
        public function LongPoint(x:Number = 0, y:Number = 0) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            constructsuper 2
            returnvoid
        }
        override public function get length():Number {
            pushbyte 100
            returnvalue
        }
        override public function subtract(v:Point):Point {
            getlocal0
            returnvalue
        }
    }
    public class MarkedMatrix extends Matrix {
        public function MarkedMatrix(a:Number = 1, b:Number = 0, c:Number = 0, d:Number = 1) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            constructsuper 4
            returnvoid
        }
        override public function identity():void {
            getlocal0
            pushbyte 7
            setproperty a
            returnvoid
        }
        override public function createBox(scaleX:Number, scaleY:Number, rotation:Number = 0, tx:Number = 0, ty:Number = 0):void {
            getlocal0
            pushbyte 9
            setproperty a
            returnvoid
        }
    }
    public class EmptyRectangle extends Rectangle {
        public function EmptyRectangle(x:Number = 0, y:Number = 0, width:Number = 0, height:Number = 0) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            getlocal3
            getlocal 4
            constructsuper 4
            returnvoid
        }
        override public function isEmpty():Boolean {
            pushtrue
            returnvalue
        }
    }
    public class ShiftedVector extends Vector3D {
        public function ShiftedVector() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        [API(674)]
        override public function setTo(xa:Number, ya:Number, za:Number):void {
            getlocal0
            getlocal1
            pushbyte 100
            add
            setproperty x
            getlocal0
            getlocal2
            setproperty y
            getlocal0
            getlocal3
            setproperty z
            returnvoid
        }
    }
}
