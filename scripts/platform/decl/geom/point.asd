// Point: a two-dimensional point or vector of two doubles. Every member is compiled script code; the
// native pairing lets the display, geometry and filter natives create points and read x and y directly.
package vexil.geom {
    [native(cls="PointClass", instance="PointObject")]
    [index(80)]
    public class Point {
        public var x:Number;
        public var y:Number;

        public function Point(x:Number = 0, y:Number = 0);
        public function get length():Number;
        public function clone():Point;
        public function offset(dx:Number, dy:Number):void;
        public function equals(toCompare:Point):Boolean;
        public function subtract(v:Point):Point;
        [API(737)]
        public function subtractToOutput(v:Point, output:Point):Point;
        public function add(v:Point):Point;
        [API(737)]
        public function addToOutput(v:Point, output:Point):Point;
        public function normalize(thickness:Number):void;
        public function toString():String;
        [API(674)]
        public function copyFrom(sourcePoint:Point):void;
        [API(674)]
        public function setTo(xa:Number, ya:Number):void;
        public static function interpolate(pt1:Point, pt2:Point, f:Number):Point;
        [API(737)]
        public static function interpolateToOutput(pt1:Point, pt2:Point, f:Number, output:Point):Point;
        public static function distance(pt1:Point, pt2:Point):Number;
        public static function polar(len:Number, angle:Number):Point;
        [API(737)]
        public static function polarToOutput(len:Number, angle:Number, output:Point):Point;
    }
}
