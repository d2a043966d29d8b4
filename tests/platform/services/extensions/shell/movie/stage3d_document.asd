// A document class of the shell's tests over the stage's 3D layer: its constructor traces the Stage's one
// Stage3D, listens on it for "context3DCreate" and "error" and asks it for a context; the answer comes on a
// later tick and is traced.
package extprobe {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.events.ErrorEvent;

    public class Stage3DDocument extends Sprite {
        public function Stage3DDocument() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getproperty stage
            getproperty stage3Ds
            setlocal1
            getlocal0
            pushstring "stage3Ds"
            getlocal1
            getproperty length
            callpropvoid show, 2
            getlocal1
            pushbyte 0
            getproperty {""}::[]
            setlocal2
            getlocal0
            pushstring "stage3D"
            getlocal2
            callpropvoid show, 2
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
            getlocal0
            pushstring "requested"
            getlocal2
            getproperty context3D
            callpropvoid show, 2
            returnvoid
        }
        public function show(label:String, value:*):void {
            findpropstrict trace
            getlocal1
            pushstring " "
            add
            getlocal2
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onCreate(event:Event):void {
            getlocal0
            pushstring "context3DCreate"
            getlocal1
            getproperty target
            getproperty context3D
            callpropvoid show, 2
            returnvoid
        }
        public function onError(event:ErrorEvent):void {
            getlocal0
            pushstring "error"
            getlocal1
            getproperty errorID
            callpropvoid show, 2
            returnvoid
        }
    }
}
