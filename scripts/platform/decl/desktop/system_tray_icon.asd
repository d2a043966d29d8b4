// SystemTrayIcon: the application's icon in the system tray, with its tooltip and menu.
package vexil.desktop {
    import vexil.display.NativeMenu;

    [native(cls="SystemTrayIconClass", instance="SystemTrayIconObject", construct="none")]
    [Event(name="click", type="vexil.events.ScreenMouseEvent")]
    [Event(name="mouseDown", type="vexil.events.ScreenMouseEvent")]
    [Event(name="mouseUp", type="vexil.events.ScreenMouseEvent")]
    [Event(name="rightClick", type="vexil.events.ScreenMouseEvent")]
    [Event(name="rightMouseDown", type="vexil.events.ScreenMouseEvent")]
    [Event(name="rightMouseUp", type="vexil.events.ScreenMouseEvent")]
    public class SystemTrayIcon extends InteractiveIcon {
        public static const MAX_TIP_LENGTH:Number = 63;

        public override native function get bitmaps():Array;
        public override native function set bitmaps(value:Array):void;
        public override native function get width():int;
        public override native function get height():int;
        public native function get tooltip():String;
        public native function set tooltip(value:String):void;
        public native function get menu():NativeMenu;
        public native function set menu(value:NativeMenu):void;
    }
}
