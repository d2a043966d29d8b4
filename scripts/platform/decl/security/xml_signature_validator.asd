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
        public static function get isSupported():Boolean;
        public function verify(signature:XML):void;
        public function addCertificate(cert:ByteArray, trusted:Boolean):void;
        public function get validityStatus():String;
        public function get identityStatus():String;
        public function get digestStatus():String;
        public function get referencesStatus():String;
        public function get signerCN():String;
        public function get signerDN():String;
        public function get signerExtendedKeyUsages():Array;
        public function get signerTrustSettings():Array;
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
