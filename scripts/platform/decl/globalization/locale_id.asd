// LocaleID: a parsed locale identifier.
package vexil.globalization {
    [native(cls="LocaleIDClass", instance="LocaleIDObject")]
    [Version("10.1")]
    public final class LocaleID {
        public static const DEFAULT:String = "i-default";

        public function LocaleID(name:String) = shell_ctor(ctor);
        private native function ctor(name:String):void;
        public native function getLanguage():String;
        public native function getRegion():String;
        public native function getScript():String;
        public native function getVariant():String;
        public native function get name():String;
        public native function getKeysAndValues():Object;
        public native function get lastOperationStatus():String;
        public native function isRightToLeft():Boolean;
        public static native function determinePreferredLocales(want:Vector.<String>, have:Vector.<String>, keyword:String = "userinterface"):Vector.<String>;
    }
}
