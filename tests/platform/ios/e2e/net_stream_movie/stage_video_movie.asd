// The StageVideo movie's document class: it traces the stage's stage-video availability (the availability
// and its reason) when the next idle pass gives it, the number of the stage's StageVideos and, on the first,
// sets the viewport to the 64 x 48 at the stage's origin, traces the number of its colour spaces and each
// "renderState" (its status and colour space). Then it plays the stream its invoke event's first argument names on a NetConnection
// connected to null through that StageVideo, and traces the statuses and metadata as the playing movie does;
// with a further argument it attaches nothing.
package netstreamtest {
    import vexil.events.InvokeEvent;
    import vexil.events.StageVideoAvailabilityEvent;
    import vexil.events.StageVideoEvent;
    import vexil.geom.Rectangle;
    import vexil.net.NetConnection;
    import vexil.net.NetStream;

    public dynamic class StageVideoMovie extends StreamMovie {
        public function StageVideoMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override public function onInvoke(event:InvokeEvent):void {
            getlocal0
            pushscope
            getlocal0
            getproperty stage
            pushstring "stageVideoAvailability"
            getlocal0
            getproperty onAvailability
            callpropvoid addEventListener, 2
            getlocal1
            getproperty arguments
            setlocal2
            getlocal2
            getproperty length
            pushbyte 1
            iflt Lnone
            getlocal0
            getproperty stage
            getproperty stageVideos
            setlocal3
            findpropstrict trace
            pushstring "videos "
            getlocal3
            getproperty length
            add
            callpropvoid trace, 1
            getlocal3
            getproperty length
            pushbyte 1
            iflt Lnone
            getlocal0
            getlocal3
            pushbyte 0
            getproperty {""}::[]
            setproperty sv
            getlocal0
            getproperty sv
            getlex vexil.geom::Rectangle
            pushbyte 0
            pushbyte 0
            pushbyte 64
            pushbyte 48
            construct 4
            setproperty viewPort
            findpropstrict trace
            pushstring "spaces "
            getlocal0
            getproperty sv
            getproperty colorSpaces
            getproperty length
            add
            callpropvoid trace, 1
            getlocal0
            getproperty sv
            pushstring "renderState"
            getlocal0
            getproperty onRender
            callpropvoid addEventListener, 2
            getlocal2
            getproperty length
            pushbyte 1
            ifgt Lnone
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
            getproperty sv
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
        public function onAvailability(event:StageVideoAvailabilityEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "availability "
            getlocal1
            getproperty availability
            add
            pushstring " "
            add
            getlocal1
            getproperty reason
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onRender(event:StageVideoEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "render "
            getlocal1
            getproperty status
            add
            pushstring " "
            add
            getlocal1
            getproperty colorSpace
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
