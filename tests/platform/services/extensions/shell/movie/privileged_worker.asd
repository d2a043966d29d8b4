// A document class of the shell's tests that runs as the main program and as its own worker, once made
// with the application's privileges and once without. As the main program it starts the privileged worker,
// waits until it has answered, then the plain one. As a worker it traces its role, its sandbox, the URL of
// "data.txt" in the application's directory, then reads that file through File and FileStream, writes its
// role into "note.txt" of the application's storage directory and reads it back, and loads "app:/data.txt"
// with a URLLoader, tracing what it read or the error it got; the plain worker then runs a worker of its own
// made with the privileges flag ("escalated"), which does the same.
package extprobe {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.net.URLLoader;
    import vexil.net.URLRequest;
    import vexil.filesystem.File;
    import vexil.filesystem.FileStream;
    import vexil.system.Security;
    import vexil.system.Worker;
    import vexil.system.WorkerDomain;

    public class PrivilegedWorker extends Sprite {
        public function PrivilegedWorker() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.system::Worker
            getproperty current
            getproperty isPrimordial
            iffalse Lworker
            getlocal0
            pushstring "main"
            callpropvoid readData, 1
            getlocal0
            pushstring "privileged"
            pushtrue
            callpropvoid runWorker, 2
            getlocal0
            pushstring "plain"
            pushfalse
            callpropvoid runWorker, 2
            returnvoid
        Lworker:
            getlocal0
            callpropvoid serve, 0
            returnvoid
        }
        public function runWorker(role:String, privileged:Boolean):void {
            getlocal0
            pushscope
            getlex vexil.system::WorkerDomain
            getproperty current
            getlocal0
            getproperty loaderInfo
            getproperty bytes
            getlocal2
            callproperty createWorker, 2
            setlocal3
            getlocal3
            pushstring "role"
            getlocal1
            callpropvoid setSharedProperty, 2
            getlocal3
            callpropvoid start, 0
        Lwait:
            label
            getlocal3
            pushstring "done"
            callproperty getSharedProperty, 1
            iffalse Lwait
            findpropstrict trace
            getlocal1
            pushstring " done"
            add
            callpropvoid trace, 1
            getlocal3
            callpropvoid terminate, 0
            returnvoid
        }
        public function serve():void {
            getlocal0
            pushscope
            getlex vexil.system::Worker
            getproperty current
            pushstring "role"
            callproperty getSharedProperty, 1
            coerce_s
            setlocal1
            findpropstrict trace
            getlocal1
            pushstring " sandbox "
            add
            getlex vexil.system::Security
            getproperty sandboxType
            add
            callpropvoid trace, 1
            getlocal0
            getlocal1
            callpropvoid readData, 1
            getlocal1
            pushstring "plain"
            ifne Lload
            getlocal0
            pushstring "escalated"
            pushtrue
            callpropvoid runWorker, 2
        Lload:
            findpropstrict vexil.net::URLLoader
            constructprop vexil.net::URLLoader, 0
            setlocal2
            getlocal2
            pushstring "complete"
            getlocal0
            getproperty onLoaded
            callpropvoid addEventListener, 2
            getlocal2
            pushstring "ioError"
            getlocal0
            getproperty onLoadFailed
            callpropvoid addEventListener, 2
            getlocal2
            pushstring "securityError"
            getlocal0
            getproperty onLoadFailed
            callpropvoid addEventListener, 2
            getlocal2
            findpropstrict vexil.net::URLRequest
            pushstring "app:/data.txt"
            constructprop vexil.net::URLRequest, 1
            callpropvoid load, 1
            returnvoid
        }
        // The load of "data.txt" beside the worker's movie ended: traced, and the worker is done.
        public function onLoaded(event:Event):void {
            getlocal0
            pushscope
            findpropstrict trace
            getlex vexil.system::Worker
            getproperty current
            pushstring "role"
            callproperty getSharedProperty, 1
            pushstring " loaded "
            add
            getlocal1
            getproperty target
            getproperty data
            add
            callpropvoid trace, 1
            getlex vexil.system::Worker
            getproperty current
            pushstring "done"
            pushtrue
            callpropvoid setSharedProperty, 2
            returnvoid
        }
        public function onLoadFailed(event:Event):void {
            getlocal0
            pushscope
            findpropstrict trace
            getlex vexil.system::Worker
            getproperty current
            pushstring "role"
            callproperty getSharedProperty, 1
            pushstring " load "
            add
            getlocal1
            getproperty type
            add
            pushstring " "
            add
            getlocal1
            getproperty text
            add
            callpropvoid trace, 1
            getlex vexil.system::Worker
            getproperty current
            pushstring "done"
            pushtrue
            callpropvoid setSharedProperty, 2
            returnvoid
        }
        // Traces "<role> read <text>" from data.txt of the application's directory, or "<role> error <id>".
        public function readData(role:String):void {
            getlocal0
            pushscope
        Ltry:
            getlex vexil.filesystem::File
            getproperty applicationDirectory
            pushstring "data.txt"
            callproperty resolvePath, 1
            setlocal2
            findpropstrict trace
            getlocal1
            pushstring " url "
            add
            getlocal2
            getproperty url
            add
            callpropvoid trace, 1
            findpropstrict vexil.filesystem::FileStream
            constructprop vexil.filesystem::FileStream, 0
            setlocal3
            getlocal3
            getlocal2
            pushstring "read"
            callpropvoid open, 2
            findpropstrict trace
            getlocal1
            pushstring " read "
            add
            getlocal3
            getlocal3
            getproperty bytesAvailable
            callproperty readUTFBytes, 1
            add
            callpropvoid trace, 1
            getlocal3
            callpropvoid close, 0
            getlex vexil.filesystem::File
            getproperty applicationStorageDirectory
            pushstring "note.txt"
            callproperty resolvePath, 1
            setlocal2
            getlocal3
            getlocal2
            pushstring "write"
            callpropvoid open, 2
            getlocal3
            getlocal1
            callpropvoid writeUTFBytes, 1
            getlocal3
            callpropvoid close, 0
            getlocal3
            getlocal2
            pushstring "read"
            callpropvoid open, 2
            findpropstrict trace
            getlocal1
            pushstring " stored "
            add
            getlocal3
            getlocal3
            getproperty bytesAvailable
            callproperty readUTFBytes, 1
            add
            callpropvoid trace, 1
            getlocal3
            callpropvoid close, 0
        Lend:
            returnvoid
        Lcatch:
            setlocal2
            getlocal0
            pushscope
            findpropstrict trace
            getlocal1
            pushstring " error "
            add
            getlocal2
            getproperty errorID
            add
            pushstring " "
            add
            getlocal2
            getproperty message
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
    }
}
