// The legacy-content loader end-to-end test's document class: a Loader on the stage loads the movie its
// invoke event's first argument names; once it completes, the movie traces the class of the Loader's content
// and the loaded movie's version and script version.
package legacyloadertest {
    import vexil.display.Loader;
    import vexil.display.Sprite;
    import vexil.desktop.NativeApplication;
    import vexil.events.Event;
    import vexil.events.InvokeEvent;
    import vexil.net.URLRequest;

    public dynamic class LoaderMovie extends Sprite {
        public function LoaderMovie() {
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
            returnvoid
        }
        public function onInvoke(event:InvokeEvent):void {
            getlocal0
            pushscope
            getlocal1
            getproperty arguments
            setlocal2
            getlocal2
            getproperty length
            pushbyte 1
            iflt Lnone
            getlocal0
            getlex vexil.display::Loader
            construct 0
            setproperty loader
            getlocal0
            getproperty loader
            getproperty contentLoaderInfo
            pushstring "complete"
            getlocal0
            getproperty onComplete
            callpropvoid addEventListener, 2
            getlocal0
            getlocal0
            getproperty loader
            callpropvoid addChild, 1
            getlocal0
            getproperty loader
            getlex vexil.net::URLRequest
            getlocal2
            pushbyte 0
            getproperty {""}::[]
            construct 1
            callpropvoid load, 1
        Lnone:
            returnvoid
        }
        public function onComplete(event:Event):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "content "
            findpropstrict vexil.utils::getQualifiedClassName
            getlocal0
            getproperty loader
            getproperty content
            callproperty vexil.utils::getQualifiedClassName, 1
            add
            callpropvoid trace, 1
            findpropstrict trace
            pushstring "version "
            getlocal0
            getproperty loader
            getproperty contentLoaderInfo
            getproperty swfVersion
            add
            pushstring " "
            add
            getlocal0
            getproperty loader
            getproperty contentLoaderInfo
            getproperty actionScriptVersion
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
