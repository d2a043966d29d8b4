// Responder: the result and status functions of a remote call, kept by the native object.
package vexil.net {
    [native(instance="ResponderObject")]
    public class Responder {
        public function Responder(result:Function, status:Function = null);
        private native function ctor(result:Function, status:Function):void;
    }
}
