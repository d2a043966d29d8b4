// A document class of the shell's tests that shows a stream in a video texture: it asks the Stage's one
// Stage3D for a context, configures a 64 x 64 back buffer, makes a VideoTexture and attaches to it a
// NetStream on a NetConnection connected to null, which plays the stream its invoke event's first argument
// names. It clears and presents every frame, and traces "renderState <status> <colour space>" and, for each
// picture the texture takes, "textureReady <videoWidth> x <videoHeight>".
package extprobe {
    import vexil.desktop.NativeApplication;
    import vexil.display.Sprite;
    import vexil.display3D.Context3D;
    import vexil.display3D.textures.VideoTexture;
    import vexil.events.Event;
    import vexil.events.ErrorEvent;
    import vexil.events.InvokeEvent;
    import vexil.events.VideoTextureEvent;
    import vexil.net.NetConnection;
    import vexil.net.NetStream;

    public class Stage3DVideoDocument extends Sprite {
        public var context:Context3D;
        public var url:String;
        public var nc:NetConnection;
        public var ns:NetStream;
        public var video:VideoTexture;

        public function Stage3DVideoDocument() {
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
            getproperty stage
            getproperty stage3Ds
            pushbyte 0
            getproperty {""}::[]
            setlocal3
            getlocal3
            pushstring "context3DCreate"
            getlocal0
            getproperty onCreate
            callpropvoid addEventListener, 2
            getlocal3
            pushstring "error"
            getlocal0
            getproperty onError
            callpropvoid addEventListener, 2
            getlocal3
            callpropvoid requestContext3D, 0
        Lnone:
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
            pushbyte 64
            pushbyte 64
            pushbyte 0
            pushfalse
            callpropvoid configureBackBuffer, 4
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
            getlocal2
            callpropvoid present, 0
        Ldone:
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
            findpropstrict trace
            pushstring "textureReady "
            getlocal0
            getproperty video
            getproperty videoWidth
            add
            pushstring " x "
            add
            getlocal0
            getproperty video
            getproperty videoHeight
            add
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
