// X500DistinguishedName: the subject or issuer name of a certificate that a secure socket received.
package vexil.security {
    [native(cls="X500DistinguishedNameClass", instance="X500DistinguishedNameObject")]
    public class X500DistinguishedName {
        public native function get commonName():String;
        public native function get organizationName():String;
        public native function get organizationalUnitName():String;
        public native function get localityName():String;
        public native function get stateOrProvinceName():String;
        public native function get countryName():String;
        public native function toString():String;
    }
}
