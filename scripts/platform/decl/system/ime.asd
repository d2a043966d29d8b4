// IME: the input-method editor. On this platform it is inert: it reports itself unsupported and
// disabled, and ignores every command. The only instance is the one System.ime hands out.
package vexil.system {
    import vexil.events.EventDispatcher;

    [native(cls="IMEClass", instance="IMEObject", construct="native")]
    public final class IME extends EventDispatcher {
        public static function get enabled():Boolean = inert(false);
        public static function set enabled(enabled:Boolean):void = empty();
        public static function get conversionMode():String = inert(null);
        public static function set conversionMode(mode:String):void = empty();
        public static function setCompositionString(composition:String):void = empty();
        public static function doConversion():void = empty();
        public static function compositionSelectionChanged(start:int, end:int):void = empty();
        public static function compositionAbandoned():void = empty();
        [API(667)] [Version("10.1")]
        public static function get isSupported():Boolean = inert(false);
    }
}
