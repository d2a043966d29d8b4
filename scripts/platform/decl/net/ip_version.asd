// IPVersion: the address families of an interface address.
package vexil.net {
    public final class IPVersion {
        public static const IPV4:String = "IPv4";
        public static const IPV6:String = "IPv6";
    }
}
