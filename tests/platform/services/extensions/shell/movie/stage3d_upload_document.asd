// A document class of the shell's tests that uploads a texture on a worker: it asks the Stage's one Stage3D
// for a context, configures a 64 x 64 back buffer, makes a 4 x 4 texture and uploads a green BitmapData into
// it asynchronously. It counts its frames (clearing and presenting on each) and traces "textureReady N" with
// the frame count when the upload reports, or "error N" with the error's id.
package extprobe {
    import vexil.display.BitmapData;
    import vexil.display.Sprite;
    import vexil.display3D.Context3D;
    import vexil.display3D.textures.Texture;
    import vexil.events.Event;
    import vexil.events.ErrorEvent;

    public class Stage3DUploadDocument extends Sprite {
        public var context:Context3D;
        public var frames:int;

        public function Stage3DUploadDocument() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getproperty stage
            getproperty stage3Ds
            pushbyte 0
            getproperty {""}::[]
            setlocal1
            getlocal1
            pushstring "context3DCreate"
            getlocal0
            getproperty onCreate
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "error"
            getlocal0
            getproperty onError
            callpropvoid addEventListener, 2
            getlocal1
            callpropvoid requestContext3D, 0
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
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
            getlocal2
            pushbyte 4
            pushbyte 4
            pushstring "bgra"
            pushfalse
            callproperty createTexture, 4
            setlocal3
            getlocal3
            pushstring "textureReady"
            getlocal0
            getproperty onReady
            callpropvoid addEventListener, 2
            getlocal3
            pushstring "error"
            getlocal0
            getproperty onError
            callpropvoid addEventListener, 2
            getlocal3
            findpropstrict vexil.display::BitmapData
            pushbyte 4
            pushbyte 4
            pushfalse
            pushuint 4278255360
            constructprop vexil.display::BitmapData, 4
            callpropvoid uploadFromBitmapDataAsync, 1
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            getlocal0
            getproperty frames
            pushbyte 1
            add
            setproperty frames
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
        public function onReady(event:Event):void {
            findpropstrict trace
            pushstring "textureReady "
            getlocal0
            getproperty frames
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
