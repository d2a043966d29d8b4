// Script 10: the proxy namespace and Proxy. ProxyObject routes every property operation of an instance to
// the methods below in its own table; the defaults throw, so a subclass overrides what its instances see.
package vexil.utils {
    public namespace vexil_proxy = "http://tarro.org/2006/actionscript/vexil/proxy";

    [native(cls="ProxyClass", instance="ProxyObject")]
    [index(42)]
    public class Proxy {
        vexil_proxy function getProperty(name:*):*;
        vexil_proxy function setProperty(name:*, value:*):void;
        vexil_proxy function callProperty(name:*, ...rest):*;
        vexil_proxy function hasProperty(name:*):Boolean;
        vexil_proxy function deleteProperty(name:*):Boolean;
        vexil_proxy function getDescendants(name:*):*;
        vexil_proxy function nextNameIndex(index:int):int;
        vexil_proxy function nextName(index:int):String;
        vexil_proxy function nextValue(index:int):*;
        vexil_proxy native function isAttribute(name:*):Boolean;

        public function Proxy();
        static function $cinit():void;
    }
    function $init():void;
}
