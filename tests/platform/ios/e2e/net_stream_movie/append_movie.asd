// The appending NetStream movie's document class: it loads the file its invoke event's first argument
// names, plays null on a stream of a NetConnection connected to null into a 64 x 48 Video at the stage's
// origin, and from the load on appends the next piece of the file's bytes (the second argument gives its
// size) at every frame, and the end of the sequence after the last; it traces the code of every netStatus event and the size, duration and AVC profile
// of each onMetaData, as the playing movie does.
package netstreamtest {
    import vexil.display.Sprite;
    import vexil.desktop.NativeApplication;
    import vexil.events.Event;
    import vexil.events.InvokeEvent;
    import vexil.events.NetStatusEvent;
    import vexil.media.Video;
    import vexil.net.NetConnection;
    import vexil.net.NetStream;
    import vexil.net.URLLoader;
    import vexil.net.URLRequest;
    import vexil.utils.ByteArray;

    public dynamic class AppendMovie extends Sprite {
        public function AppendMovie() {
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
            pushbyte 2
            iflt Lnone
            getlocal0
            getlocal2
            pushbyte 1
            getproperty {""}::[]
            convert_i
            setproperty piece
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
            pushbyte 64
            pushbyte 48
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
            pushnull
            callpropvoid play, 1
            getlocal0
            getlex vexil.net::URLLoader
            construct 0
            setproperty loader
            getlocal0
            getproperty loader
            pushstring "binary"
            setproperty dataFormat
            getlocal0
            getproperty loader
            pushstring "complete"
            getlocal0
            getproperty onLoaded
            callpropvoid addEventListener, 2
            getlocal0
            getproperty loader
            getlex vexil.net::URLRequest
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            construct 1
            callpropvoid load, 1
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
        Lnone:
            returnvoid
        }
        public function onLoaded(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            getlocal0
            getproperty loader
            getproperty data
            setproperty bytes
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            getproperty bytes
            iffalse Ldone
            getlocal0
            getproperty bytes
            getproperty bytesAvailable
            pushbyte 0
            ifle Ldone
            getlex vexil.utils::ByteArray
            construct 0
            setlocal2
            getlocal0
            getproperty bytes
            getlocal2
            pushbyte 0
            getlex Math
            getlocal0
            getproperty piece
            getlocal0
            getproperty bytes
            getproperty bytesAvailable
            callproperty min, 2
            callpropvoid readBytes, 3
            getlocal0
            getproperty ns
            getlocal2
            callpropvoid appendBytes, 1
            getlocal0
            getproperty bytes
            getproperty bytesAvailable
            pushbyte 0
            ifgt Ldone
            getlocal0
            getproperty ns
            pushstring "endSequence"
            callpropvoid appendBytesAction, 1
        Ldone:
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
            pushstring ", "
            add
            getlocal1
            getproperty duration
            add
            pushstring " s, profile "
            add
            getlocal1
            getproperty avcprofile
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
