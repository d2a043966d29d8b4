// An item of an operating-system menu: like the menu, inert here.
package vexil.display {
    import vexil.events.EventDispatcher;
    import vexil.events.KeyboardEvent;

    [native(cls="MenuItemClass", instance="MenuItemObject")]
    [index(444)]
    public class NativeMenuItem extends EventDispatcher {
        public function NativeMenuItem(label:String = "", isSeparator:Boolean = false) = base_ctor();
        public function get menu():NativeMenu = inert(null);
        public function get name():String = inert(null);
        public function set name(name:String):void = empty();
        public function get isSeparator():Boolean = inert(false);
        public function get checked():Boolean = inert(false);
        public function set checked(isChecked:Boolean):void = empty();
        public function get label():String = inert(null);
        public function set label(label:String):void = empty();
        public function get keyEquivalent():String = inert(null);
        public function set keyEquivalent(keyEquivalent:String):void = empty();
        public function get keyEquivalentModifiers():Array = inert(null);
        public function set keyEquivalentModifiers(modifiers:Array):void = empty();
        public function get mnemonicIndex():int = inert(0);
        public function set mnemonicIndex(index:int):void = empty();
        public function get submenu():NativeMenu = inert(null);
        public function set submenu(submenu:NativeMenu):void = empty();
        public function get data():Object = inert(null);
        public function set data(data:Object):void = empty();
        public function clone():NativeMenuItem = event_clone(NativeMenuItem, "", false);
        public function get enabled():Boolean = inert(false);
        public function set enabled(isEnabled:Boolean):void = empty();
        public override function toString():String = inert("[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]");
        [cppcall]
        private function willPerformKeyEquivalent(event:KeyboardEvent):Boolean = inert(false);
        [cppcall]
        private function performKeyEquivalent(event:KeyboardEvent, index:int):Boolean = inert(false);
    }
}
