// The NetStream end-to-end tests' document class: it plays the stream its invoke event's first argument
// names on a NetConnection connected to null, into a 64 x 48 Video at the stage's origin (the size of the
// stream fixtures' pictures, shown one to one), and traces the code of every netStatus event and the size,
// duration and AVC profile of each onMetaData (the movie is the stream's client). The further arguments are
// commands in threes, "name frame value", each run at the frame of that number: "pause", "resume", "seek"
// (to the value in seconds), "time" (traces the stream's time), "loaded" (traces its bytes loaded and
// total) and "buffer" (sets the stream's bufferTime to the value in seconds).
package netstreamtest {
    import vexil.display.Sprite;
    import vexil.desktop.NativeApplication;
    import vexil.events.Event;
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
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            callpropvoid play, 1
            getlocal0
            getlocal2
            callproperty concat, 0
            setproperty commands
            getlocal0
            pushbyte 0
            setproperty frames
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
        Lnone:
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            getlocal0
            getproperty frames
            increment_i
            setproperty frames
            pushbyte 1
            setlocal2
        Lnext:
            label
            getlocal2
            pushbyte 3
            add
            getlocal0
            getproperty commands
            getproperty length
            ifgt Ldone
            getlocal0
            getproperty commands
            getlocal2
            pushbyte 1
            add
            getproperty {""}::[]
            convert_i
            getlocal0
            getproperty frames
            ifne Lstep
            getlocal0
            getproperty commands
            getlocal2
            getproperty {""}::[]
            setlocal3
            getlocal3
            pushstring "pause"
            ifne Lresume
            getlocal0
            getproperty ns
            callpropvoid pause, 0
        Lresume:
            getlocal3
            pushstring "resume"
            ifne Lseek
            getlocal0
            getproperty ns
            callpropvoid resume, 0
        Lseek:
            getlocal3
            pushstring "seek"
            ifne Ltime
            getlocal0
            getproperty ns
            getlocal0
            getproperty commands
            getlocal2
            pushbyte 2
            add
            getproperty {""}::[]
            convert_d
            callpropvoid seek, 1
        Ltime:
            getlocal3
            pushstring "time"
            ifne Lloaded
            findpropstrict trace
            pushstring "time "
            getlocal0
            getproperty ns
            getproperty time
            add
            callpropvoid trace, 1
        Lloaded:
            getlocal3
            pushstring "loaded"
            ifne Lbuffer
            findpropstrict trace
            pushstring "loaded "
            getlocal0
            getproperty ns
            getproperty bytesLoaded
            add
            pushstring " of "
            add
            getlocal0
            getproperty ns
            getproperty bytesTotal
            add
            callpropvoid trace, 1
        Lbuffer:
            getlocal3
            pushstring "buffer"
            ifne Lstep
            getlocal0
            getproperty ns
            getlocal0
            getproperty commands
            getlocal2
            pushbyte 2
            add
            getproperty {""}::[]
            convert_d
            setproperty bufferTime
        Lstep:
            getlocal2
            pushbyte 3
            add
            setlocal2
            jump Lnext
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
