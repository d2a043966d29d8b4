// A document class of the shell's tests over workers and XML: its constructor traces the main program's
// worker, sends an XML text to itself through a message channel, creates a worker, listens for its state
// and starts it. The channel's listener parses the received text into an XMLDocument and traces it printed,
// then closes the channel; the worker's listener traces the state it reached.
package extprobe {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.system.MessageChannel;
    import vexil.system.Worker;
    import vexil.system.WorkerDomain;
    import vexil.utils.ByteArray;
    import vexil.xml.XMLDocument;

    public class WorkerDocument extends Sprite {
        public var channel:MessageChannel;
        public var worker:Worker;
        public function WorkerDocument() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "primordial "
            getlex vexil.system::Worker
            getproperty current
            getproperty isPrimordial
            add
            pushstring " "
            add
            getlex vexil.system::Worker
            getproperty current
            getproperty state
            add
            callpropvoid trace, 1
            getlocal0
            getlex vexil.system::Worker
            getproperty current
            getlex vexil.system::Worker
            getproperty current
            callproperty createMessageChannel, 1
            setproperty channel
            getlocal0
            getproperty channel
            pushstring "channelMessage"
            getlocal0
            getproperty onMessage
            callpropvoid addEventListener, 2
            getlocal0
            getproperty channel
            pushstring "<a>x &amp; y<b/></a>"
            callpropvoid send, 1
            getlocal0
            getlex vexil.system::WorkerDomain
            getproperty current
            getlex vexil.utils::ByteArray
            construct 0
            callproperty createWorker, 1
            setproperty worker
            getlocal0
            getproperty worker
            pushstring "workerState"
            getlocal0
            getproperty onWorkerState
            callpropvoid addEventListener, 2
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
            returnvoid
        }
        public function onMessage(event:Event):void {
            findpropstrict trace
            pushstring "received "
            getlex vexil.xml::XMLDocument
            getlocal0
            getproperty channel
            callproperty receive, 0
            construct 1
            callproperty toString, 0
            add
            callpropvoid trace, 1
            getlocal0
            getproperty channel
            callpropvoid close, 0
            findpropstrict trace
            pushstring "channel "
            getlocal0
            getproperty channel
            getproperty state
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onWorkerState(event:Event):void {
            findpropstrict trace
            pushstring "worker "
            getlocal0
            getproperty worker
            getproperty state
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
