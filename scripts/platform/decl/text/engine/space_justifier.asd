// SpaceJustifier: justification by word and letter spacing, for alphabetic text.
package vexil.text.engine {
    [native(cls="SpaceJustifierClass", instance="SpaceJustifierObject")]
    [Version("10")]
    public final class SpaceJustifier extends TextJustifier {
        public function SpaceJustifier(locale:String = "en", lineJustification:String = "unjustified", letterSpacing:Boolean = false)
            = event_ctor(super(locale, lineJustification), set letterSpacing = letterSpacing);
        public native function get letterSpacing():Boolean;
        public native function set letterSpacing(value:Boolean):void;
        [Version("10.1")]
        public native function get minimumSpacing():Number;
        [Version("10.1")]
        public native function set minimumSpacing(value:Number):void;
        [Version("10.1")]
        public native function get optimumSpacing():Number;
        [Version("10.1")]
        public native function set optimumSpacing(value:Number):void;
        [Version("10.1")]
        public native function get maximumSpacing():Number;
        [Version("10.1")]
        public native function set maximumSpacing(value:Number):void;
        private native function cloneSpacing(justifier:SpaceJustifier):void;
        public override function clone():TextJustifier;
    }
}
