// Security: the sandbox type of the calling code, the domain permissions and policy files, and the
// proxies through which the runtime lets a function be called across a sandbox bridge.
package vexil.system {
    [native(cls="SecurityClass", construct="none")]
    [index(94)]
    public final class Security {
        public static const REMOTE:String = "remote";
        public static const LOCAL_WITH_FILE:String = "localWithFile";
        public static const LOCAL_WITH_NETWORK:String = "localWithNetwork";
        public static const LOCAL_TRUSTED:String = "localTrusted";
        [API(661)]
        public static const APPLICATION:String = "application";

        public static native function allowDomain(...domains):void;
        public static native function allowInsecureDomain(...domains):void;
        public static native function loadPolicyFile(url:String):void;
        public static native function get exactSettings():Boolean;
        public static native function set exactSettings(value:Boolean):void;
        public static native function get disableAVM1Loading():Boolean;
        public static native function set disableAVM1Loading(value:Boolean):void;
        internal static native function duplicateSandboxBridgeInputArguments(bridge:Object, args:Array):Array;
        internal static native function duplicateSandboxBridgeOutputArgument(bridge:Object, arg:*):*;
        // The proxy is a closure over the activation that holds the four values.
        [activation(target="Object", receiver="Object", inputBridge="Object", outputBridge="Object")]
        [cppcall]
        private static function createSandboxBridgeProxyFunction(target:Object, receiver:Object, inputBridge:Object, outputBridge:Object):Object;
        closure function sandboxBridgeProxy(...args):*;
        public static native function showSettings(panel:String = "default"):void;
        public static native function get sandboxType():String;
        [API(672)]
        public static native function get pageDomain():String;
    }
}
