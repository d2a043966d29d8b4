// PerspectiveProjection: the field of view, projection centre and focal length of a 3D view, held by the
// native object. The constructor has the private native ctor set the default projection.
package vexil.geom {
    [native(cls="PerspectiveProjectionClass", instance="PerspectiveProjectionObject")]
    [Version("10")]
    public class PerspectiveProjection {
        public function PerspectiveProjection();
        private native function ctor():void;
        public native function get fieldOfView():Number;
        public native function set fieldOfView(fieldOfViewAngleInDegrees:Number):void;
        public native function get projectionCenter():Point;
        public native function set projectionCenter(p:Point):*;
        public native function get focalLength():Number;
        public native function set focalLength(value:Number):void;
        public native function toMatrix3D():Matrix3D;
        [API(737)]
        public native function toMatrix3DToOutput(output:Matrix3D):Matrix3D;
    }
}
