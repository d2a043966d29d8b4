// The NetStream end-to-end tests' document class: it plays the stream its invoke event's first argument
// names on a NetConnection connected to null, into a 176 x 144 Video at the stage's origin, and traces the
// code of every netStatus event and the size of each onMetaData (the movie is the stream's client).
package netstreamtest {
    import vexil.display.Sprite;
    import vexil.desktop.NativeApplication;
    import vexil.events.InvokeEvent;
    import vexil.events.NetStatusEvent;
    import vexil.media.Video;
    import vexil.net.NetConnection;
    import vexil.net.NetStream;

    public dynamic class StreamMovie extends Sprite {
        public function StreamMovie() {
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
            pushnull
            callpropvoid connect, 1
            getlocal0
            getlex vexil.net::NetStream
            getlocal0
            getproperty nc
            construct 1
            setproperty ns
            getlocal0
            getproperty ns
            pushstring "netStatus"
            getlocal0
            getproperty onStatus
            callpropvoid addEventListener, 2
            getlocal0
            getproperty ns
            getlocal0
            setproperty client
            getlocal0
            getlex vexil.media::Video
            pushshort 176
            pushshort 144
            construct 2
            setproperty video
            getlocal0
            getlocal0
            getproperty video
            callpropvoid addChild, 1
            getlocal0
            getproperty video
            getlocal0
            getproperty ns
            callpropvoid attachNetStream, 1
            getlocal0
            getproperty ns
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            callpropvoid play, 1
        Lnone:
            returnvoid
        }
        public function onStatus(event:NetStatusEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "status "
            getlocal1
            getproperty info
            getproperty code
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onMetaData(info:Object):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "meta "
            getlocal1
            getproperty width
            add
            pushstring " x "
            add
            getlocal1
            getproperty height
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
