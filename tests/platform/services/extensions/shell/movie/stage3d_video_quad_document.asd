// A document class of the shell's tests that draws a stream's pictures with a video texture: it loads its two
// programs ("app:/vertex.agal", "app:/fragment.agal"), asks the Stage's one Stage3D for a context,
// configures a 64 x 48 back buffer, makes a VideoTexture and attaches to it a NetStream on a NetConnection
// connected to null, which plays the stream its invoke event's first argument names. Once the texture took
// its first picture, every frame draws one quad over the whole back buffer, sampling the texture one texel to
// a pixel, and presents. It traces "status <code>" for each netStatus event, "onMetaData <duration> <width>
// <height>" for its client's call, "renderState <status> <colour space>" and "textureReady" for each picture.
package extprobe {
    import vexil.desktop.NativeApplication;
    import vexil.display.Sprite;
    import vexil.display3D.Context3D;
    import vexil.display3D.IndexBuffer3D;
    import vexil.display3D.Program3D;
    import vexil.display3D.VertexBuffer3D;
    import vexil.display3D.textures.VideoTexture;
    import vexil.events.Event;
    import vexil.events.ErrorEvent;
    import vexil.events.InvokeEvent;
    import vexil.events.NetStatusEvent;
    import vexil.events.VideoTextureEvent;
    import vexil.net.NetConnection;
    import vexil.net.NetStream;
    import vexil.net.URLLoader;
    import vexil.net.URLRequest;
    import vexil.utils.ByteArray;

    public dynamic class Stage3DVideoQuadDocument extends Sprite {
        public var vertexProgram:ByteArray;
        public var fragmentProgram:ByteArray;
        public var context:Context3D;
        public var quad:IndexBuffer3D;
        public var url:String;
        public var nc:NetConnection;
        public var ns:NetStream;
        public var video:VideoTexture;
        public var shown:Boolean;

        public function Stage3DVideoQuadDocument() {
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
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onInvoke(event:InvokeEvent):void {
            getlocal1
            getproperty arguments
            setlocal2
            getlocal2
            getproperty length
            pushbyte 1
            iflt Lnone
            getlocal0
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            setproperty url
            getlocal0
            pushstring "app:/vertex.agal"
            getlocal0
            getproperty onVertexProgram
            callpropvoid load, 2
        Lnone:
            returnvoid
        }
        // A binary load of `url` whose "complete" goes to `done`.
        public function load(url:String, done:Function):void {
            findpropstrict vexil.net::URLLoader
            constructprop vexil.net::URLLoader, 0
            setlocal3
            getlocal3
            pushstring "binary"
            setproperty dataFormat
            getlocal3
            pushstring "complete"
            getlocal2
            callpropvoid addEventListener, 2
            getlocal3
            findpropstrict vexil.net::URLRequest
            getlocal1
            constructprop vexil.net::URLRequest, 1
            callpropvoid load, 1
            returnvoid
        }
        public function onVertexProgram(event:Event):void {
            getlocal0
            getlocal1
            getproperty target
            getproperty data
            setproperty vertexProgram
            getlocal0
            pushstring "app:/fragment.agal"
            getlocal0
            getproperty onFragmentProgram
            callpropvoid load, 2
            returnvoid
        }
        public function onFragmentProgram(event:Event):void {
            getlocal0
            getlocal1
            getproperty target
            getproperty data
            setproperty fragmentProgram
            getlocal0
            getproperty stage
            getproperty stage3Ds
            pushbyte 0
            getproperty {""}::[]
            setlocal2
            getlocal2
            pushstring "context3DCreate"
            getlocal0
            getproperty onCreate
            callpropvoid addEventListener, 2
            getlocal2
            pushstring "error"
            getlocal0
            getproperty onError
            callpropvoid addEventListener, 2
            getlocal2
            callpropvoid requestContext3D, 0
            returnvoid
        }
        public function onCreate(event:Event):void {
            getlocal1
            getproperty target
            getproperty context3D
            setlocal2
            getlocal0
            getlocal2
            setproperty context
            getlocal2
            pushtrue
            setproperty enableErrorChecking
            getlocal2
            pushbyte 64
            pushbyte 48
            pushbyte 0
            pushfalse
            callpropvoid configureBackBuffer, 4
            getlocal2
            pushbyte 4
            pushbyte 4
            callproperty createVertexBuffer, 2
            setlocal3
            getlex __AS3__.vec::Vector
            getlex Number
            applytype 1
            construct 0
            setlocal 4
            getlocal 4
            pushbyte -1
            pushbyte 1
            pushbyte 0
            pushbyte 0
            pushbyte 1
            pushbyte 1
            pushbyte 1
            pushbyte 0
            pushbyte 1
            pushbyte -1
            pushbyte 1
            pushbyte 1
            pushbyte -1
            pushbyte -1
            pushbyte 0
            pushbyte 1
            callpropvoid push, 16
            getlocal3
            getlocal 4
            pushbyte 0
            pushbyte 4
            callpropvoid uploadFromVector, 3
            getlocal2
            pushbyte 6
            callproperty createIndexBuffer, 1
            setlocal 5
            getlex __AS3__.vec::Vector
            getlex uint
            applytype 1
            construct 0
            setlocal 6
            getlocal 6
            pushbyte 0
            pushbyte 1
            pushbyte 2
            pushbyte 0
            pushbyte 2
            pushbyte 3
            callpropvoid push, 6
            getlocal 5
            getlocal 6
            pushbyte 0
            pushbyte 6
            callpropvoid uploadFromVector, 3
            getlocal0
            getlocal 5
            setproperty quad
            getlocal0
            getproperty vertexProgram
            pushstring "littleEndian"
            setproperty endian
            getlocal0
            getproperty fragmentProgram
            pushstring "littleEndian"
            setproperty endian
            getlocal2
            callproperty createProgram, 0
            setlocal 7
            getlocal 7
            getlocal0
            getproperty vertexProgram
            getlocal0
            getproperty fragmentProgram
            callpropvoid upload, 2
            getlocal2
            getlocal 7
            callpropvoid setProgram, 1
            getlocal2
            pushbyte 0
            getlocal3
            pushbyte 0
            pushstring "float2"
            callpropvoid setVertexBufferAt, 4
            getlocal2
            pushbyte 1
            getlocal3
            pushbyte 2
            pushstring "float2"
            callpropvoid setVertexBufferAt, 4
            getlocal0
            getlocal2
            callproperty createVideoTexture, 0
            setproperty video
            getlocal0
            getproperty video
            pushstring "renderState"
            getlocal0
            getproperty onRenderState
            callpropvoid addEventListener, 2
            getlocal0
            getproperty video
            pushstring "textureReady"
            getlocal0
            getproperty onReady
            callpropvoid addEventListener, 2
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
            getproperty video
            getlocal0
            getproperty ns
            callpropvoid attachNetStream, 1
            getlocal0
            getproperty ns
            getlocal0
            getproperty url
            callpropvoid play, 1
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            getproperty context
            setlocal2
            getlocal2
            iffalse Ldone
            getlocal2
            pushdouble 0.25
            pushdouble 0.25
            pushdouble 0.25
            pushbyte 1
            callpropvoid clear, 4
            getlocal0
            getproperty shown
            iffalse Lpresent
            getlocal2
            pushbyte 0
            getlocal0
            getproperty video
            callpropvoid setTextureAt, 2
            getlocal2
            getlocal0
            getproperty quad
            callpropvoid drawTriangles, 1
        Lpresent:
            getlocal2
            callpropvoid present, 0
        Ldone:
            returnvoid
        }
        public function onStatus(event:NetStatusEvent):void {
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
            findpropstrict trace
            pushstring "onMetaData "
            getlocal1
            getproperty duration
            add
            pushstring " "
            add
            getlocal1
            getproperty width
            add
            pushstring " "
            add
            getlocal1
            getproperty height
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onRenderState(event:VideoTextureEvent):void {
            findpropstrict trace
            pushstring "renderState "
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
        public function onReady(event:Event):void {
            getlocal0
            pushtrue
            setproperty shown
            findpropstrict trace
            pushstring "textureReady"
            callpropvoid trace, 1
            returnvoid
        }
        public function onError(event:ErrorEvent):void {
            findpropstrict trace
            pushstring "error "
            getlocal1
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
