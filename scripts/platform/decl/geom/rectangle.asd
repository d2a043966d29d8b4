// Rectangle: an axis-aligned rectangle of four doubles (x, y, width, height), never normalised. Every
// member is compiled script code; the native pairing lets natives create rectangles and read their fields.
package vexil.geom {
    [native(cls="RectangleClass", instance="RectangleObject")]
    [index(88)]
    public class Rectangle {
        public var x:Number;
        public var y:Number;
        public var width:Number;
        public var height:Number;

        public function Rectangle(x:Number = 0, y:Number = 0, width:Number = 0, height:Number = 0);
        public function get left():Number;
        public function set left(value:Number):void;
        public function get right():Number;
        public function set right(value:Number):void;
        public function get top():Number;
        public function set top(value:Number):void;
        public function get bottom():Number;
        public function set bottom(value:Number):void;
        public function get topLeft():Point;
        public function set topLeft(value:Point):void;
        public function get bottomRight():Point;
        public function set bottomRight(value:Point):void;
        public function get size():Point;
        public function set size(value:Point):void;
        public function clone():Rectangle;
        public function isEmpty():Boolean;
        public function setEmpty():void;
        public function inflate(dx:Number, dy:Number):void;
        public function inflatePoint(point:Point):void;
        public function offset(dx:Number, dy:Number):void;
        public function offsetPoint(point:Point):void;
        public function contains(x:Number, y:Number):Boolean;
        public function containsPoint(point:Point):Boolean;
        public function containsRect(rect:Rectangle):Boolean;
        public function intersection(toIntersect:Rectangle):Rectangle;
        private function _intersection(toIntersect:Rectangle, output:Rectangle):Rectangle;
        [API(737)]
        public function intersectionToOutput(toIntersect:Rectangle, output:Rectangle):Rectangle;
        public function intersects(toIntersect:Rectangle):Boolean;
        public function union(toUnion:Rectangle):Rectangle;
        private function _union(toUnion:Rectangle, output:Rectangle):Rectangle;
        [API(737)]
        public function unionToOutput(toUnion:Rectangle, output:Rectangle):Rectangle;
        public function equals(toCompare:Rectangle):Boolean;
        public function toString():String;
        [API(674)]
        public function copyFrom(sourceRect:Rectangle):void;
        [API(674)]
        public function setTo(xa:Number, ya:Number, widtha:Number, heighta:Number):void;
    }
}
