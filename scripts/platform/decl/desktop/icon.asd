// Icon: an application icon with its images.
package vexil.desktop {
    import vexil.events.EventDispatcher;

    [native(cls="IconClass", instance="IconObject")]
    public class Icon extends EventDispatcher {
        private var _bitmaps:Array;

        public function get bitmaps():Array = field_get(_bitmaps);
        public function set bitmaps(value:Array):void = field_set(_bitmaps);
    }
}
