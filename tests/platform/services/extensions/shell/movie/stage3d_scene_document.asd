// A document class of the shell's tests that draws with the stage's 3D layer: it loads its two programs
// ("app:/vertex.agal", "app:/fragment.agal") with a URLLoader, then asks the Stage's one Stage3D for a
// context. Once it has one it configures a 64 x 64 back buffer, uploads a vertex buffer of three coloured
// corners, an index buffer and the program, and on every frame clears to grey, draws the triangle and
// presents. Its own display list holds a navy square from (40, 40) to (80, 80) of the stage. What it meets is traced: "context3DCreate", the driver and profile, "ready", or "error N".
package extprobe {
    import vexil.display.Sprite;
    import vexil.display3D.Context3D;
    import vexil.display3D.IndexBuffer3D;
    import vexil.display3D.Program3D;
    import vexil.display3D.VertexBuffer3D;
    import vexil.events.Event;
    import vexil.events.ErrorEvent;
    import vexil.net.URLLoader;
    import vexil.net.URLRequest;
    import vexil.utils.ByteArray;

    public class Stage3DSceneDocument extends Sprite {
        public var vertexProgram:ByteArray;
        public var fragmentProgram:ByteArray;
        public var context:Context3D;
        public var triangle:IndexBuffer3D;

        public function Stage3DSceneDocument() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getproperty graphics
            setlocal1
            getlocal1
            pushint 128
            callpropvoid beginFill, 1
            getlocal1
            pushbyte 40
            pushbyte 40
            pushbyte 40
            pushbyte 40
            callpropvoid drawRect, 4
            getlocal1
            callpropvoid endFill, 0
            getlocal0
            pushstring "app:/vertex.agal"
            getlocal0
            getproperty onVertexProgram
            callpropvoid load, 2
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
            findpropstrict trace
            pushstring "context3DCreate "
            getlocal2
            getproperty driverInfo
            add
            pushstring " "
            add
            getlocal2
            getproperty profile
            add
            callpropvoid trace, 1
            getlocal2
            pushtrue
            setproperty enableErrorChecking
            getlocal2
            pushbyte 64
            pushbyte 64
            pushbyte 0
            pushfalse
            callpropvoid configureBackBuffer, 4
            getlocal2
            pushbyte 3
            pushbyte 5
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
            pushbyte 1
            pushbyte 0
            pushbyte 0
            pushbyte 1
            pushbyte 1
            pushbyte 0
            pushbyte 1
            pushbyte 0
            pushbyte -1
            pushbyte -1
            pushbyte 0
            pushbyte 0
            pushbyte 1
            callpropvoid push, 15
            getlocal3
            getlocal 4
            pushbyte 0
            pushbyte 3
            callpropvoid uploadFromVector, 3
            getlocal2
            pushbyte 3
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
            callpropvoid push, 3
            getlocal 5
            getlocal 6
            pushbyte 0
            pushbyte 3
            callpropvoid uploadFromVector, 3
            getlocal0
            getlocal 5
            setproperty triangle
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
            pushstring "float3"
            callpropvoid setVertexBufferAt, 4
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            findpropstrict trace
            pushstring "ready"
            callpropvoid trace, 1
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            getproperty context
            setlocal2
            getlocal2
            pushdouble 0.25
            pushdouble 0.25
            pushdouble 0.25
            pushbyte 1
            callpropvoid clear, 4
            getlocal2
            getlocal0
            getproperty triangle
            callpropvoid drawTriangles, 1
            getlocal2
            callpropvoid present, 0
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
