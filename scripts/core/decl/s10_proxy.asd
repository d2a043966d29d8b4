// Script 10: the proxy namespace and Proxy.
package vexil.utils {
    public namespace vexil_proxy = "http://tarro.org/2006/actionscript/vexil/proxy";

    [index(42)]
    public class Proxy {
    }
    function $init():void;
}
