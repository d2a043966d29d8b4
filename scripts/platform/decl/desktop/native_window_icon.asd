// NativeWindowIcon: the icon of a native window.
package vexil.desktop {
    [native(cls="WindowIconClass", instance="WindowIconObject")]
    public class NativeWindowIcon extends InteractiveIcon {
        public override native function get bitmaps():Array;
        public override native function set bitmaps(value:Array):void;
        public override native function get width():int;
        public override native function get height():int;
    }
}
