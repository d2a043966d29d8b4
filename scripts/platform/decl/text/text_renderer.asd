// TextRenderer: the player-wide settings of advanced anti-aliased text. Static natives only.
package vexil.text {
    [native(cls="TextRendererClass")]
    public final class TextRenderer {
        public static native function get antiAliasType():String;
        public static native function set antiAliasType(value:String):void;
        public static native function setAdvancedAntiAliasingTable(fontName:String, fontStyle:String, colorType:String, advancedAntiAliasingTable:Array):void;
        public static native function get maxLevel():int;
        public static native function set maxLevel(value:int):void;
        public static native function get displayMode():String;
        public static native function set displayMode(value:String):void;
    }
}
