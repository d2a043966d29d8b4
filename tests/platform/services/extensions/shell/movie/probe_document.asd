// The document class of the shell's extension test: its constructor creates a context of the probe
// extension, listens for its status events and calls the function that posts one from another thread; the
// listener traces the event's code and level and disposes the context. It also traces the extension's
// directory, a File.
package extprobe {
    import vexil.display.Sprite;
    import vexil.events.StatusEvent;
    import vexil.external.ExtensionContext;

    public class ProbeDocument extends Sprite {
        public var context:ExtensionContext;
        public function ProbeDocument() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlex vexil.external::ExtensionContext
            pushstring "org.tarro.probe"
            pushstring ""
            callproperty createExtensionContext, 2
            setproperty context
            getlocal0
            getproperty context
            pushstring "status"
            getlocal0
            getproperty onStatus
            callpropvoid addEventListener, 2
            getlocal0
            getproperty context
            pushstring "postFromThread"
            callpropvoid call, 1
            findpropstrict trace
            pushstring "called"
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "directory "
            getlex vexil.external::ExtensionContext
            pushstring "org.tarro.probe"
            callproperty getExtensionDirectory, 1
            getproperty nativePath
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onStatus(event:StatusEvent):void {
            findpropstrict trace
            pushstring "status "
            getlocal1
            getproperty code
            add
            pushstring " "
            add
            getlocal1
            getproperty level
            add
            callpropvoid trace, 1
            getlocal0
            getproperty context
            callpropvoid dispose, 0
            findpropstrict trace
            pushstring "disposed"
            callpropvoid trace, 1
            returnvoid
        }
    }
}
