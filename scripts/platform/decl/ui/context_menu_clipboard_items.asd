package vexil.ui {
    [Version("10")]
    public final class ContextMenuClipboardItems {
        public function get cut():Boolean = inert(false);
        public function set cut(value:Boolean):void = empty();
        public function get copy():Boolean = inert(false);
        public function set copy(value:Boolean):void = empty();
        public function get paste():Boolean = inert(false);
        public function set paste(value:Boolean):void = empty();
        public function get clear():Boolean = inert(false);
        public function set clear(value:Boolean):void = empty();
        public function get selectAll():Boolean = inert(false);
        public function set selectAll(value:Boolean):void = empty();
        [cppcall]
        public function clone():ContextMenuClipboardItems = inert(null);
    }
}
