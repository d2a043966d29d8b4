// The package-level URL functions of vexil.net: opening a request in a window and sending it without
// waiting for a reply.
package vexil.net {
    public native function navigateToURL(request:URLRequest, window:String = null):void;
    public native function sendToURL(request:URLRequest):void;
}
