// Stand-ins of the platform's geometry classes for the tests of the player's script host: each keeps its
// constructor's arguments as properties of the names the real classes give them.
package vexil.geom {
    public dynamic class Rectangle {
        public function Rectangle(x:Number = 0, y:Number = 0, width:Number = 0, height:Number = 0) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty x
            getlocal0
            getlocal2
            setproperty y
            getlocal0
            getlocal3
            setproperty width
            getlocal0
            getlocal 4
            setproperty height
            returnvoid
        }
    }

    public dynamic class Point {
        public function Point(x:Number = 0, y:Number = 0) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty x
            getlocal0
            getlocal2
            setproperty y
            returnvoid
        }
    }

    public dynamic class Matrix {
        public function Matrix(a:Number = 0, b:Number = 0, c:Number = 0, d:Number = 0, tx:Number = 0, ty:Number = 0) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty a
            getlocal0
            getlocal2
            setproperty b
            getlocal0
            getlocal3
            setproperty c
            getlocal0
            getlocal 4
            setproperty d
            getlocal0
            getlocal 5
            setproperty tx
            getlocal0
            getlocal 6
            setproperty ty
            returnvoid
        }
    }

    public dynamic class ColorTransform {
        public function ColorTransform(redMultiplier:Number = 0, greenMultiplier:Number = 0, blueMultiplier:Number = 0, alphaMultiplier:Number = 0, redOffset:Number = 0, greenOffset:Number = 0, blueOffset:Number = 0, alphaOffset:Number = 0) {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlocal1
            setproperty redMultiplier
            getlocal0
            getlocal2
            setproperty greenMultiplier
            getlocal0
            getlocal3
            setproperty blueMultiplier
            getlocal0
            getlocal 4
            setproperty alphaMultiplier
            getlocal0
            getlocal 5
            setproperty redOffset
            getlocal0
            getlocal 6
            setproperty greenOffset
            getlocal0
            getlocal 7
            setproperty blueOffset
            getlocal0
            getlocal 8
            setproperty alphaOffset
            returnvoid
        }
    }
}
