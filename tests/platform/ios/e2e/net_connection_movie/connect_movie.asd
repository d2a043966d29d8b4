// The NetConnection end-to-end tests' document class: it takes the connection's URL from its invoke
// event's first argument, traces the code of every netStatus event, calls the server once connected
// ("createStream") or at once for a gateway (the invoke event's second argument names the method), traces
// the Responder's result and closes.
package netconnectiontest {
    import vexil.display.Sprite;
    import vexil.desktop.NativeApplication;
    import vexil.events.InvokeEvent;
    import vexil.events.NetStatusEvent;
    import vexil.net.NetConnection;
    import vexil.net.Responder;

    public dynamic class ConnectMovie extends Sprite {
        public function ConnectMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.desktop::NativeApplication
            getproperty nativeApplication
            pushstring "invoke"
            getlocal0
            getproperty onInvoke
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onInvoke(event:InvokeEvent):void {
            getlocal0
            pushscope
            getlocal1
            getproperty arguments
            setlocal2
            getlocal2
            getproperty length
            pushbyte 1
            iflt Lnone
            getlocal0
            getlex vexil.net::NetConnection
            construct 0
            setproperty nc
            getlocal0
            getproperty nc
            pushstring "netStatus"
            getlocal0
            getproperty onStatus
            callpropvoid addEventListener, 2
            getlocal0
            getproperty nc
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            callpropvoid connect, 1
            getlocal2
            getproperty length
            pushbyte 2
            iflt Lnone
            getlocal0
            getlocal2
            pushbyte 1
            getproperty {""}::[]
            callpropvoid callServer, 1
        Lnone:
            returnvoid
        }
        public function callServer(method:String):void {
            getlocal0
            pushscope
            getlocal0
            getproperty nc
            getlocal1
            getlex vexil.net::Responder
            getlocal0
            getproperty onResult
            construct 1
            callpropvoid call, 2
            returnvoid
        }
        public function onStatus(event:NetStatusEvent):void {
            getlocal0
            pushscope
            getlocal1
            getproperty info
            getproperty code
            setlocal2
            findpropstrict trace
            pushstring "status "
            getlocal2
            add
            callpropvoid trace, 1
            getlocal2
            pushstring "NetConnection.Connect.Success"
            ifne Ldone
            getlocal0
            pushstring "createStream"
            callpropvoid callServer, 1
        Ldone:
            returnvoid
        }
        public function onResult(value:*):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "result "
            getlocal1
            add
            callpropvoid trace, 1
            getlocal0
            getproperty nc
            callpropvoid close, 0
            returnvoid
        }
    }
}
