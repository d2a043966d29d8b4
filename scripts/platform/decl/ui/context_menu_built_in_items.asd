package vexil.ui {
    public final class ContextMenuBuiltInItems {
        public function get save():Boolean = inert(false);
        public function set save(value:Boolean):void = empty();
        public function get zoom():Boolean = inert(false);
        public function set zoom(value:Boolean):void = empty();
        public function get quality():Boolean = inert(false);
        public function set quality(value:Boolean):void = empty();
        public function get play():Boolean = inert(false);
        public function set play(value:Boolean):void = empty();
        public function get loop():Boolean = inert(false);
        public function set loop(value:Boolean):void = empty();
        public function get rewind():Boolean = inert(false);
        public function set rewind(value:Boolean):void = empty();
        public function get forwardAndBack():Boolean = inert(false);
        public function set forwardAndBack(value:Boolean):void = empty();
        public function get print():Boolean = inert(false);
        public function set print(value:Boolean):void = empty();
    }
}
