// SecureSocket: a Socket over TLS; the script half maps the handshake result to a certificate status.
package vexil.net {
    import vexil.security.X509Certificate;
    import vexil.utils.ByteArray;

    [native(cls="SecureSocketClass", instance="SecureSocketObject", construct="check")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="securityError", type="vexil.events.SecurityErrorEvent")]
    [Event(name="socketData", type="vexil.events.ProgressEvent")]
    public class SecureSocket extends Socket {
        private static const SSL_OK:uint = 0;
        private static const SSL_NOT_AVAILABLE:uint = 1;
        private static const SSL_NO_CONNECTION:uint = 2;
        private static const SSL_HANDSHAKE_FAILED:uint = 3;
        private static const SSL_API_FAILURE:uint = 4;
        private static const SSL_CERT_EXPIRED:uint = 5;
        private static const SSL_CERT_PRINCIPAL_MISMATCH:uint = 6;
        private static const SSL_CERT_UNTRUSTED_SIGNERS:uint = 7;
        private static const SSL_CERT_REVOKED:uint = 8;
        private static const SSL_CERT_INVALID:uint = 9;
        private static const SSL_CERT_INVALID_CHAIN:uint = 10;
        private static const SSL_CERT_NOT_YET_VALID:uint = 11;
        private static const SSL_CERT_API_ERROR:uint = 12;
        public static native function get isSupported():Boolean;
        public native function get serverCertificate():X509Certificate;
        public native function addBinaryChainBuildingCertificate(certificate:ByteArray, trusted:Boolean):void;
        private native function getConnectionResultSet():Boolean;
        private native function getConnectionResult():uint;
        public function SecureSocket() = base_ctor(null, 0);
        override public function connect(host:String, port:int):void;
        public function get serverCertificateStatus():String;
        private function connectionResultToCertStatus(result:uint):String;
    }
}
