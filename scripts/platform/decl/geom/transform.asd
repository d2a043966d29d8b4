// Transform: the matrices, colour transform, bounds and projection of one display object. Everything but
// the constructor is native; the constructor hands the display object to the private native ctor.
package vexil.geom {
    import vexil.display.DisplayObject;

    [native(cls="TransformClass", instance="TransformObject")]
    public class Transform {
        public function Transform(displayObject:DisplayObject);
        private native function ctor(displayObject:DisplayObject):void;
        public native function get matrix():Matrix;
        public native function set matrix(value:Matrix):void;
        public native function get colorTransform():ColorTransform;
        public native function set colorTransform(value:ColorTransform):void;
        public native function get concatenatedMatrix():Matrix;
        [API(737)]
        public native function copyConcatenatedMatrixToOutput(output:Matrix):void;
        public native function get concatenatedColorTransform():ColorTransform;
        [API(737)]
        public native function copyConcatenatedColorTransformToOutput(output:ColorTransform):void;
        public native function get pixelBounds():Rectangle;
        [API(737)]
        public native function copyPixelBoundsToOutput(output:Rectangle):void;
        [Version("10")]
        public native function get matrix3D():Matrix3D;
        [Version("10")]
        public native function set matrix3D(m:Matrix3D):*;
        [Version("10")]
        public native function getRelativeMatrix3D(relativeTo:DisplayObject):Matrix3D;
        [API(737)]
        public native function getRelativeMatrix3DToOutput(relativeTo:DisplayObject, output:Matrix3D):Matrix3D;
        [Version("10")]
        public native function get perspectiveProjection():PerspectiveProjection;
        [Version("10")]
        public native function set perspectiveProjection(pm:PerspectiveProjection):void;
        [API(737)]
        public native function copyPerspectiveProjectionToOutput(output:PerspectiveProjection):void;
    }
}
