// The pop-up menu of a display object. There is no context menu here: every member is inert.
package vexil.ui {
    import vexil.display.NativeMenu;
    import vexil.display.NativeMenuItem;
    import vexil.display.Stage;
    import vexil.net.URLRequest;

    [native(cls="ContextMenuClass", instance="ContextMenuObject", construct="check")]
    public class ContextMenu extends NativeMenu {
        [cppcall]
        public function hideBuiltInItems():void = empty();
        public function get builtInItems():ContextMenuBuiltInItems = event_clone(ContextMenuBuiltInItems);
        public function set builtInItems(value:ContextMenuBuiltInItems):void = empty();
        public function get customItems():Array = inert(null);
        public function set customItems(value:Array):void = empty();
        public override function get numItems():int = inert(0);
        public override function get items():Array = inert(null);
        public override function set items(value:Array):void = empty();
        public override function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem = inert(null);
        public override function containsItem(item:NativeMenuItem):Boolean = inert(false);
        public override function getItemAt(index:int):NativeMenuItem = inert(null);
        public override function removeItemAt(index:int):NativeMenuItem = inert(null);
        public override function getItemIndex(item:NativeMenuItem):int = inert(-1);
        public override function removeAllItems():void = empty();
        public function get link():URLRequest = inert(null);
        public function set link(value:URLRequest):void = empty();
        public function get clipboardMenu():Boolean = inert(false);
        public function set clipboardMenu(value:Boolean):void = empty();
        public function get clipboardItems():ContextMenuClipboardItems = event_clone(ContextMenuClipboardItems);
        public function set clipboardItems(value:ContextMenuClipboardItems):void = empty();
        public override function display(stage:Stage, stageX:Number, stageY:Number):void = empty();
        public override function clone():NativeMenu = event_clone(ContextMenu);
        [cppcall]
        private function configureCustomItems(customItems:Array, clipboardMenu:Boolean, builtInItems:Boolean, clipboardItems:ContextMenuClipboardItems):Array = inert(null);
        [API(667)] [Version("10.1")]
        public static function get isSupported():Boolean = inert(false);
    }
}
