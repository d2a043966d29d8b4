// SecurityDomain: the script object of a security domain. The constructor runs the native
// construction, which registers the object with its domain.
package vexil.system {
    [native(cls="SecurityDomainClass", instance="SecurityDomainObject")]
    [index(69)]
    public class SecurityDomain {
        public function SecurityDomain() = shell_ctor(ctor_impl);
        private native function ctor_impl():void;
        [API(680)]
        public native function get domainID():String;
        public static native function get currentDomain():SecurityDomain;
    }
}
