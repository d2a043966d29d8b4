// CameraRollBrowseOptions: the size and origin of the image picker's popover, held by the native object.
package vexil.media {
    import vexil.geom.Rectangle;

    [native(cls="CameraRollBrowseOptionsClass", instance="CameraRollBrowseOptionsObject")]
    [API(675)]
    public class CameraRollBrowseOptions {
        public function CameraRollBrowseOptions();
        public native function get width():Number;
        public native function set width(value:Number):void;
        public native function get height():Number;
        public native function set height(value:Number):void;
        public native function get origin():Rectangle;
        public native function set origin(value:Rectangle):void;
    }
}
