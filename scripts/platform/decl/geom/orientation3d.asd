// Orientation3D: the orientation styles that Matrix3D's decompose and recompose accept.
package vexil.geom {
    [Version("10")]
    public final class Orientation3D {
        public static const EULER_ANGLES:String = "eulerAngles";
        public static const AXIS_ANGLE:String = "axisAngle";
        public static const QUATERNION:String = "quaternion";
    }
}
