// An item of a context menu: inert like the menu.
package vexil.ui {
    import vexil.display.NativeMenuItem;

    [native(cls="ContextMenuItemClass", instance="ContextMenuItemObject", construct="check")]
    public class ContextMenuItem extends NativeMenuItem {
        public function ContextMenuItem(caption:String, separatorBefore:Boolean = false, enabled:Boolean = true, visible:Boolean = true) = base_ctor("", false);
        public function get caption():String = inert(null);
        public function set caption(value:String):void = empty();
        public function get separatorBefore():Boolean = inert(false);
        public function set separatorBefore(value:Boolean):void = empty();
        public function get visible():Boolean = inert(false);
        public function set visible(value:Boolean):void = empty();
        public override function clone():NativeMenuItem = event_clone(ContextMenuItem, get label, false, true, true);
    }
}
