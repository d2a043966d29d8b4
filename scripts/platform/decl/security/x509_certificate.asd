// X509Certificate: a certificate that a secure socket received, read through natives.
package vexil.security {
    import vexil.utils.ByteArray;

    [native(cls="X509CertificateClass", instance="X509CertificateObject")]
    public class X509Certificate {
        public native function get version():uint;
        public native function get serialNumber():String;
        public native function get signatureAlgorithmOID():String;
        public native function get signatureAlgorithmParams():ByteArray;
        public native function get issuer():X500DistinguishedName;
        public native function get subject():X500DistinguishedName;
        public native function get validNotBefore():Date;
        public native function get validNotAfter():Date;
        public native function get subjectPublicKeyAlgorithmOID():String;
        public native function get subjectPublicKey():String;
        public native function get issuerUniqueID():String;
        public native function get subjectUniqueID():String;
        public native function get encoded():ByteArray;
    }
}
