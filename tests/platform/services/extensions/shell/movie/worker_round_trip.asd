// A document class of the shell's tests that runs as the main program and as its own worker. As the main
// program it starts a worker from its own movie's bytes, hands it two channels through shared properties,
// sends it an object, waits (blocking) for its answer, reads the worker's shared property, tells it to spin
// in an endless loop, terminates it once it spins and waits until it has ended; then it starts three
// workers whose code is no playable movie (not a movie at all, a movie cut after 40 bytes, a header that
// claims 2 GB) and waits until each has ended; then a worker of its own bytes that starts, asks and
// terminates a worker of its own, then is told to recurse without end (its stack overflows) and then to
// quit, which terminates itself; last one that it never terminates, which the application's end stops. As
// the worker it takes the channels, answers the object it receives with a new one and a shared property of
// its own (or spins, or terminates itself, as it is told) and keeps running until it is terminated. Both
// trace their sandbox. The main program's listeners trace the "workerState" events that reach it on later
// turns.
package extprobe {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.system.MessageChannel;
    import vexil.system.Security;
    import vexil.system.Worker;
    import vexil.system.WorkerDomain;
    import vexil.utils.ByteArray;

    public class WorkerRoundTrip extends Sprite {
        public var worker:Worker;
        public var toWorker:MessageChannel;
        public var fromWorker:MessageChannel;
        public var input:MessageChannel;
        public var output:MessageChannel;
        public function WorkerRoundTrip() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex vexil.system::Worker
            getproperty current
            getproperty isPrimordial
            iffalse Lworker
            getlocal0
            callpropvoid startWorkers, 0
            returnvoid
        Lworker:
            getlocal0
            callpropvoid serve, 0
            returnvoid
        }
        public function startWorkers():void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "primordial "
            getlex vexil.system::Worker
            getproperty current
            getproperty isPrimordial
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "main stage "
            getlocal0
            getproperty stage
            getproperty stageVideos
            getproperty length
            add
            pushstring " "
            add
            getlocal0
            getproperty stage
            getproperty stage3Ds
            getproperty length
            add
            pushstring " "
            add
            getlocal0
            getproperty stage
            getproperty stage3Ds
            getproperty fixed
            add
            pushstring " "
            add
            getlocal0
            getproperty stage
            getproperty stage3Ds
            getlocal0
            getproperty stage
            getproperty stage3Ds
            strictequals
            add
            pushstring " "
            add
            getlocal0
            getproperty stage
            getproperty stage3Ds
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "main sandbox "
            getlex vexil.system::Security
            getproperty sandboxType
            add
            callpropvoid trace, 1
            getlocal0
            getlex vexil.system::WorkerDomain
            getproperty current
            getlocal0
            getproperty loaderInfo
            getproperty bytes
            callproperty createWorker, 1
            setproperty worker
            getlocal0
            getlex vexil.system::Worker
            getproperty current
            getlocal0
            getproperty worker
            callproperty createMessageChannel, 1
            setproperty toWorker
            getlocal0
            getlocal0
            getproperty worker
            getlex vexil.system::Worker
            getproperty current
            callproperty createMessageChannel, 1
            setproperty fromWorker
            getlocal0
            getproperty worker
            pushstring "in"
            getlocal0
            getproperty toWorker
            callpropvoid setSharedProperty, 2
            getlocal0
            getproperty worker
            pushstring "out"
            getlocal0
            getproperty fromWorker
            callpropvoid setSharedProperty, 2
            getlocal0
            getproperty worker
            pushstring "workerState"
            getlocal0
            getproperty onState
            callpropvoid addEventListener, 2
            getlocal0
            getproperty toWorker
            pushstring "n"
            pushbyte 20
            newobject 1
            callpropvoid send, 1
            findpropstrict trace
            pushstring "worker "
            getlocal0
            getproperty worker
            getproperty state
            add
            callpropvoid trace, 1
            getlocal0
            getproperty worker
            callpropvoid start, 0
            getlocal0
            getproperty fromWorker
            pushtrue
            callproperty receive, 1
            setlocal1
            findpropstrict trace
            pushstring "reply "
            getlocal1
            getproperty n
            add
            pushstring " "
            add
            getlocal1
            getproperty from
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "shared "
            getlocal0
            getproperty worker
            pushstring "seen"
            callproperty getSharedProperty, 1
            add
            callpropvoid trace, 1
            getlocal0
            getproperty toWorker
            pushstring "spin"
            callpropvoid send, 1
        Lawait:
            label
            getlocal0
            getproperty worker
            pushstring "spinning"
            callproperty getSharedProperty, 1
            iffalse Lawait
            findpropstrict trace
            pushstring "terminate "
            getlocal0
            getproperty worker
            callproperty terminate, 0
            add
            callpropvoid trace, 1
            getlocal0
            getlocal0
            getproperty worker
            callpropvoid waitUntilEnded, 1
            findpropstrict trace
            pushstring "ended "
            getlocal0
            getproperty worker
            getproperty state
            add
            callpropvoid trace, 1
            getlex vexil.utils::ByteArray
            construct 0
            setlocal2
            getlocal2
            pushstring "no movie in here"
            callpropvoid writeUTFBytes, 1
            getlocal0
            getlocal2
            callpropvoid runBroken, 1
            getlex vexil.utils::ByteArray
            construct 0
            setlocal2
            getlocal2
            getlocal0
            getproperty loaderInfo
            getproperty bytes
            pushbyte 0
            pushbyte 40
            callpropvoid writeBytes, 3
            getlocal0
            getlocal2
            callpropvoid runBroken, 1
            getlex vexil.utils::ByteArray
            construct 0
            setlocal2
            getlocal2
            pushstring "FWS"
            callpropvoid writeUTFBytes, 1
            getlocal2
            pushbyte 23
            callpropvoid writeByte, 1
            getlocal2
            pushint 240
            callpropvoid writeByte, 1
            getlocal2
            pushint 255
            callpropvoid writeByte, 1
            getlocal2
            pushint 255
            callpropvoid writeByte, 1
            getlocal2
            pushbyte 127
            callpropvoid writeByte, 1
            getlocal0
            getlocal2
            callpropvoid runBroken, 1
            getlex vexil.system::WorkerDomain
            getproperty current
            getlocal0
            getproperty loaderInfo
            getproperty bytes
            callproperty createWorker, 1
            setlocal2
            getlex vexil.system::Worker
            getproperty current
            getlocal2
            callproperty createMessageChannel, 1
            setlocal3
            getlocal2
            pushstring "in"
            getlocal3
            callpropvoid setSharedProperty, 2
            getlocal2
            pushstring "out"
            getlocal2
            getlex vexil.system::Worker
            getproperty current
            callproperty createMessageChannel, 1
            callpropvoid setSharedProperty, 2
            getlocal2
            pushstring "nest"
            pushtrue
            callpropvoid setSharedProperty, 2
            getlocal3
            pushstring "deep"
            callpropvoid send, 1
            getlocal3
            pushstring "quit"
            callpropvoid send, 1
            getlocal2
            callpropvoid start, 0
            getlocal0
            getlocal2
            callpropvoid waitUntilEnded, 1
            findpropstrict trace
            pushstring "quitter "
            getlocal2
            getproperty state
            add
            callpropvoid trace, 1
            getlex vexil.system::WorkerDomain
            getproperty current
            getlocal0
            getproperty loaderInfo
            getproperty bytes
            callproperty createWorker, 1
            setlocal2
            getlocal2
            pushstring "in"
            getlex vexil.system::Worker
            getproperty current
            getlocal2
            callproperty createMessageChannel, 1
            callpropvoid setSharedProperty, 2
            getlocal2
            pushstring "out"
            getlocal2
            getlex vexil.system::Worker
            getproperty current
            callproperty createMessageChannel, 1
            callpropvoid setSharedProperty, 2
            getlocal2
            callpropvoid start, 0
            findpropstrict trace
            pushstring "lingering "
            getlocal2
            getproperty state
            add
            callpropvoid trace, 1
            returnvoid
        }
        // A worker of code that is no playable movie: started, it ends without running anything.
        public function runBroken(code:ByteArray):void {
            getlocal0
            pushscope
            getlex vexil.system::WorkerDomain
            getproperty current
            getlocal1
            callproperty createWorker, 1
            setlocal2
            getlocal2
            pushstring "workerState"
            getlocal0
            getproperty onBrokenState
            callpropvoid addEventListener, 2
            getlocal2
            callpropvoid start, 0
            getlocal0
            getlocal2
            callpropvoid waitUntilEnded, 1
            findpropstrict trace
            pushstring "broken "
            getlocal2
            getproperty state
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function waitUntilEnded(w:Worker):void {
            getlocal0
            pushscope
        Lloop:
            label
            getlocal1
            getproperty state
            pushstring "terminated"
            ifne Lloop
            returnvoid
        }
        public function serve():void {
            getlocal0
            pushscope
            getlocal0
            getlex vexil.system::Worker
            getproperty current
            pushstring "in"
            callproperty getSharedProperty, 1
            coerce vexil.system::MessageChannel
            setproperty input
            getlocal0
            getlex vexil.system::Worker
            getproperty current
            pushstring "out"
            callproperty getSharedProperty, 1
            coerce vexil.system::MessageChannel
            setproperty output
            findpropstrict trace
            pushstring "serving "
            getlex vexil.system::Worker
            getproperty current
            getproperty state
            add
            pushstring " "
            add
            getlex vexil.system::Worker
            getproperty current
            getproperty isPrimordial
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "worker stage "
            getlocal0
            getproperty stage
            getproperty deviceOrientation
            add
            pushstring " "
            add
            getlocal0
            getproperty stage
            getproperty supportedOrientations
            add
            pushstring " "
            add
            getlocal0
            getproperty stage
            getproperty stageVideos
            getproperty length
            add
            pushstring " "
            add
            getlocal0
            getproperty stage
            getproperty stage3Ds
            getproperty length
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "worker sandbox "
            getlex vexil.system::Security
            getproperty sandboxType
            add
            callpropvoid trace, 1
            getlex vexil.system::Worker
            getproperty current
            pushstring "nest"
            callproperty getSharedProperty, 1
            iffalse Lserve
            getlocal0
            callpropvoid nestChild, 0
        Lserve:
            getlocal0
            getproperty input
            pushstring "channelMessage"
            getlocal0
            getproperty onRequest
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onRequest(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            getproperty input
            callproperty receive, 0
            setlocal2
            getlocal2
            pushstring "deep"
            ifne Lquit
            findpropstrict trace
            pushstring "deep"
            callpropvoid trace, 1
            getlocal0
            pushbyte 0
            callpropvoid recurse, 1
            returnvoid
        Lquit:
            getlocal2
            pushstring "spin"
            ifne Lstop
            getlex vexil.system::Worker
            getproperty current
            pushstring "spinning"
            pushtrue
            callpropvoid setSharedProperty, 2
        Lforever:
            label
            pushtrue
            iftrue Lforever
            returnvoid
        Lstop:
            getlocal2
            pushstring "quit"
            ifne Lanswer
            findpropstrict trace
            pushstring "quitting"
            callpropvoid trace, 1
            getlex vexil.system::Worker
            getproperty current
            callpropvoid terminate, 0
            findpropstrict trace
            pushstring "still here"
            callpropvoid trace, 1
            returnvoid
        Lanswer:
            getlex vexil.system::Worker
            getproperty current
            pushstring "seen"
            getlocal2
            getproperty n
            callpropvoid setSharedProperty, 2
            getlocal0
            getproperty output
            pushstring "n"
            getlocal2
            getproperty n
            pushbyte 1
            add
            pushstring "from"
            pushstring "worker"
            newobject 2
            callpropvoid send, 1
            returnvoid
        }
        // A worker's own worker: started from the same bytes, asked over its channels, terminated.
        public function nestChild():void {
            getlocal0
            pushscope
            getlex vexil.system::WorkerDomain
            getproperty current
            getlocal0
            getproperty loaderInfo
            getproperty bytes
            callproperty createWorker, 1
            setlocal1
            getlex vexil.system::Worker
            getproperty current
            getlocal1
            callproperty createMessageChannel, 1
            setlocal2
            getlocal1
            getlex vexil.system::Worker
            getproperty current
            callproperty createMessageChannel, 1
            setlocal3
            getlocal1
            pushstring "in"
            getlocal2
            callpropvoid setSharedProperty, 2
            getlocal1
            pushstring "out"
            getlocal3
            callpropvoid setSharedProperty, 2
            getlocal2
            pushstring "n"
            pushbyte 1
            newobject 1
            callpropvoid send, 1
            getlocal1
            callpropvoid start, 0
            findpropstrict trace
            pushstring "nested "
            getlocal3
            pushtrue
            callproperty receive, 1
            getproperty n
            add
            callpropvoid trace, 1
            getlocal1
            callpropvoid terminate, 0
            getlocal0
            getlocal1
            callpropvoid waitUntilEnded, 1
            findpropstrict trace
            pushstring "nested child "
            getlocal1
            getproperty state
            add
            callpropvoid trace, 1
            returnvoid
        }
        // Never ends: its stack overflows.
        public function recurse(n:int):int {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            callproperty recurse, 1
            returnvalue
        }
        public function onState(event:Event):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "state "
            getlocal0
            getproperty worker
            getproperty state
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onBrokenState(event:Event):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "broken state "
            getlocal1
            getproperty target
            getproperty state
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
