// An operating-system menu. There are no system menus here: the menu keeps no items and every member
// answers a fixed value or does nothing.
package vexil.display {
    import vexil.events.EventDispatcher;
    import vexil.events.KeyboardEvent;
    import vexil.events.MouseEvent;

    [native(cls="MenuClass", instance="MenuObject", construct="check")]
    [index(413)]
    public class NativeMenu extends EventDispatcher {
        public function get parent():NativeMenu = inert(null);
        public function get numItems():int = inert(0);
        public function get items():Array = inert(null);
        public function set items(itemArray:Array):void = empty();
        public function addItem(item:NativeMenuItem):NativeMenuItem = inert(null);
        public function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem = inert(null);
        public function containsItem(item:NativeMenuItem):Boolean = inert(false);
        public function getItemAt(index:int):NativeMenuItem = inert(null);
        public function getItemByName(name:String):NativeMenuItem = inert(null);
        public function removeItem(item:NativeMenuItem):NativeMenuItem = inert(null);
        public function removeItemAt(index:int):NativeMenuItem = inert(null);
        public function removeAllItems():void = empty();
        public function getItemIndex(item:NativeMenuItem):int = inert(-1);
        public function setItemIndex(item:NativeMenuItem, index:int):void = empty();
        public function addSubmenuAt(submenu:NativeMenu, index:int, label:String):NativeMenuItem = inert(null);
        public function addSubmenu(submenu:NativeMenu, label:String):NativeMenuItem = inert(null);
        public function display(stage:Stage, stageX:Number, stageY:Number):void = empty();
        public function clone():NativeMenu = event_clone(NativeMenu);
        public function dispatchContextMenuSelect(event:MouseEvent):* = empty();
        [cppcall]
        private function willPerformKeyEquivalent(event:KeyboardEvent):Boolean = inert(false);
        [cppcall]
        private function performKeyEquivalent(event:KeyboardEvent, index:int):Boolean = inert(false);
        public static function get isSupported():Boolean = inert(false);
    }
}
