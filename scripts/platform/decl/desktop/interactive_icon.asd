// InteractiveIcon: the base of the icons the platform shows (dock, tray, window). Its own accessors
// refuse every use; the platform icons override them.
package vexil.desktop {
    [native(cls="InteractiveIconClass", instance="InteractiveIconObject", construct="abstract")]
    public class InteractiveIcon extends Icon {
        public override function get bitmaps():Array;
        public override function set bitmaps(value:Array):void;
        public function get width():int;
        public function get height():int;
    }
}
