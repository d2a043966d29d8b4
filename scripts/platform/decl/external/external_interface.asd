// ExternalInterface: calls into the script environment of the container that hosts the player and
// publishes script functions to it. Values cross in an XML value format (both directions) and as host
// script text; the natives report the host, evaluate text in it, pass requests and register callbacks.
package vexil.external {
    [native(cls="ExternalInterfaceClass", construct="none")]
    public final class ExternalInterface {
        public static native function get available():Boolean;
        public static var marshallExceptions:Boolean = false;
        // The wrapper that the natives keep under the name is a closure over the activation that holds the
        // callback.
        [activation(functionName="String", closure="Function", hasNullCallback="Boolean", wrapperClosure="Function")]
        public static function addCallback(functionName:String, closure:Function):void;
        closure function callbackWrapper(request:String, args:Array):String;
        public static function call(functionName:String, ...rest):*;
        public static native function get objectID():String;
        private static native function _initJS():void;
        private static native function _getPropNames(value:Object):Array;
        private static native function get activeX():Boolean;
        private static native function _addCallback(name:String, wrapper:Function, wasNull:Boolean):void;
        private static native function _evalJS(expression:String):String;
        private static native function _callOut(request:String):String;
        private static function _callIn(closure:Function, request:String, args:Array):String;
        private static function _arrayToXML(obj:Array):String;
        private static function _argumentsToXML(obj:Array):String;
        private static function _objectToXML(obj:*):String;
        private static function _escapeXML(s:String):String;
        private static function _toXML(value:*):String;
        private static function _objectToAS(obj:Object):*;
        private static function _arrayToAS(obj:Object):*;
        private static function _toAS(obj:Object):*;
        private static function _argumentsToAS(obj:*):Array;
        private static function _arrayToJS(value:Array):String;
        private static function _objectToJS(value:*):String;
        private static native function _quotedStringFromError(error:Error):String;
        private static native function _quotedStringFromString(text:String):String;
        private static function _toJS(value:*):String;
    }
}
