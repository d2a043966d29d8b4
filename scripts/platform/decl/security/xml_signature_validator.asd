// XML signature validation: the dereferencer interface that resolves a signature's references, and
// the validator. Validation is not supported here: the statuses stay "unknown" and the settings are
// kept in a property bag so that they read back.
package vexil.security {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;
    import vexil.utils.IDataInput;

    public interface IURIDereferencer {
        function dereference(uri:String):IDataInput;
    }

    public class XMLSignatureValidator extends EventDispatcher {
        private var stubProperties:Object;

        public function XMLSignatureValidator();
        public static function get isSupported():Boolean = inert(false);
        public function verify(signature:XML):void = empty();
        public function addCertificate(cert:ByteArray, trusted:Boolean):void = empty();
        public function get validityStatus():String = inert("unknown");
        public function get identityStatus():String = inert("unknown");
        public function get digestStatus():String = inert("unknown");
        public function get referencesStatus():String = inert("unknown");
        public function get signerCN():String = inert(null);
        public function get signerDN():String = inert(null);
        public function get signerExtendedKeyUsages():Array = inert(null);
        public function get signerTrustSettings():Array = inert(null);
        public function get uriDereferencer():IURIDereferencer;
        public function set uriDereferencer(uriDereferencer:IURIDereferencer):void;
        public function get useSystemTrustStore():Boolean;
        public function set useSystemTrustStore(trusted:Boolean):void;
        public function get revocationCheckSetting():String;
        public function set revocationCheckSetting(setting:String):void;
        public function get referencesValidationSetting():String;
        public function set referencesValidationSetting(setting:String):void;
        private function initStubProperties():void;
        private function setStubProperty(name:String, value:*):void;
        private function getStubProperty(name:String):*;
    }
}
