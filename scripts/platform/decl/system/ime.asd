// IME: the input-method editor. On this platform it is inert: it reports itself unsupported and
// disabled, and ignores every command. The only instance is the one System.ime hands out.
package vexil.system {
    import vexil.events.EventDispatcher;

    [native(cls="IMEClass", instance="IMEObject", construct="native")]
    public final class IME extends EventDispatcher {
        public static function get enabled():Boolean;
        public static function set enabled(enabled:Boolean):void;
        public static function get conversionMode():String;
        public static function set conversionMode(mode:String):void;
        public static function setCompositionString(composition:String):void;
        public static function doConversion():void;
        public static function compositionSelectionChanged(start:int, end:int):void;
        public static function compositionAbandoned():void;
        [API(667)] [Version("10.1")]
        public static function get isSupported():Boolean;
    }
}
