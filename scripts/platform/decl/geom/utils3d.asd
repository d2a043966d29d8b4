// Utils3D: static projection and look-at helpers over Matrix3D, all native. No instance can be made.
package vexil.geom {
    [native(cls="Utils3DClass", construct="none")]
    [Version("10")]
    public class Utils3D {
        public static native function projectVector(m:Matrix3D, v:Vector3D):Vector3D;
        [API(737)]
        public static native function projectVectorToOutput(m:Matrix3D, v:Vector3D, output:Vector3D):Vector3D;
        public static native function projectVectors(m:Matrix3D, verts:Vector.<Number>, projectedVerts:Vector.<Number>, uvts:Vector.<Number>):void;
        public static native function pointTowards(percent:Number, mat:Matrix3D, pos:Vector3D, at:Vector3D = null, up:Vector3D = null):Matrix3D;
        [API(737)]
        public static native function pointTowardsToOutput(percent:Number, mat:Matrix3D, pos:Vector3D, at:Vector3D = null, up:Vector3D = null, output:Matrix3D = null):Matrix3D;
    }
}
