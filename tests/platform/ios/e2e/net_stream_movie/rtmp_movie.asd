// The RTMP movie's document class: it connects a NetConnection to the server URL its invoke event's first
// argument names and traces the code of every netStatus event of the connection. Once connected it makes a
// NetStream on it whose statuses and onMetaData it traces as the playing movie does. The second argument says
// what the stream does with the stream name of the third: "play" plays it into a 64 x 48 Video at the stage's
// origin; "publish" shows the default camera in a 160 x 120 Video there, sets its quality to 90 without a
// bandwidth limit, attaches the camera and the default microphone to the stream and publishes it. The further arguments are the playing movie's commands in threes.
package netstreamtest {
    import vexil.events.InvokeEvent;
    import vexil.events.NetStatusEvent;
    import vexil.media.Camera;
    import vexil.media.Microphone;
    import vexil.media.Video;
    import vexil.net.NetConnection;
    import vexil.net.NetStream;

    public dynamic class RtmpMovie extends StreamMovie {
        public function RtmpMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }
        override public function onInvoke(event:InvokeEvent):void {
            getlocal0
            pushscope
            getlocal1
            getproperty arguments
            setlocal2
            getlocal2
            getproperty length
            pushbyte 3
            iflt Lnone
            getlocal0
            getlocal2
            pushbyte 1
            getproperty {""}::[]
            setproperty mode
            getlocal0
            getlocal2
            pushbyte 2
            callproperty slice, 1
            setproperty commands
            getlocal0
            getlex vexil.net::NetConnection
            construct 0
            setproperty nc
            getlocal0
            getproperty nc
            pushstring "netStatus"
            getlocal0
            getproperty onConnection
            callpropvoid addEventListener, 2
            getlocal0
            getproperty nc
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            callpropvoid connect, 1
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
        public function onConnection(event:NetStatusEvent):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "status "
            getlocal1
            getproperty info
            getproperty code
            add
            callpropvoid trace, 1
            getlocal1
            getproperty info
            getproperty code
            pushstring "NetConnection.Connect.Success"
            ifne Ldone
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
            getproperty mode
            pushstring "publish"
            ifne Lplay
            getlocal0
            getlex vexil.media::Camera
            callproperty getCamera, 0
            setproperty cam
            getlocal0
            getproperty cam
            pushbyte 0
            pushbyte 90
            callpropvoid setQuality, 2
            getlocal0
            getlex vexil.media::Video
            pushshort 160
            pushbyte 120
            construct 2
            setproperty video
            getlocal0
            getlocal0
            getproperty video
            callpropvoid addChild, 1
            getlocal0
            getproperty video
            getlocal0
            getproperty cam
            callpropvoid attachCamera, 1
            getlocal0
            getproperty ns
            getlocal0
            getproperty cam
            callpropvoid attachCamera, 1
            getlocal0
            getproperty ns
            getlex vexil.media::Microphone
            callproperty getMicrophone, 0
            callpropvoid attachAudio, 1
            getlocal0
            getproperty ns
            getlocal0
            getproperty commands
            pushbyte 0
            getproperty {""}::[]
            callpropvoid publish, 1
            returnvoid
        Lplay:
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
            getlocal0
            getproperty commands
            pushbyte 0
            getproperty {""}::[]
            callpropvoid play, 1
        Ldone:
            returnvoid
        }
    }
}
