// DockIcon: the application's icon in the dock, with its menu.
package vexil.desktop {
    import vexil.display.NativeMenu;

    [native(cls="DockIconClass", instance="DockIconObject", construct="none")]
    public class DockIcon extends InteractiveIcon {
        public override native function get bitmaps():Array;
        public override native function set bitmaps(value:Array):void;
        public override native function get width():int;
        public override native function get height():int;
        public native function get menu():NativeMenu;
        public native function set menu(value:NativeMenu):void;
        public native function bounce(priority:String = "informational"):void;
    }
}
