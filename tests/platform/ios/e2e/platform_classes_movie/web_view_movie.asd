// WebViewMovie: a StageWebView on the desktop, which has no web engine. It traces whether the class says
// it is supported, that one is made, what each usable member answers (its error id, or "ok"), and every
// event it hears (none is expected).
package platformclasses {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.media.StageWebView;

    public dynamic class WebViewMovie extends Sprite {
        public function WebViewMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "supported "
            getlex vexil.media::StageWebView
            getproperty isSupported
            add
            callpropvoid trace, 1
            findpropstrict vexil.media::StageWebView
            constructprop vexil.media::StageWebView, 0
            setlocal1
            findpropstrict trace
            pushstring "made"
            callpropvoid trace, 1
            getlocal1
            pushstring "error"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "complete"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "locationChange"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "locationChanging"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "focusIn"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "focusOut"
            getlocal0
            getproperty onEvent
            callpropvoid addEventListener, 2
            getlocal0
            getlocal1
            callpropvoid tryLoadURL, 1
            getlocal0
            getlocal1
            callpropvoid tryLocation, 1
            getlocal0
            getlocal1
            callpropvoid tryViewPort, 1
            getlocal0
            getlocal1
            callpropvoid tryStage, 1
            getlocal0
            getlocal1
            callpropvoid tryDispose, 1
            returnvoid
        }
        public function onEvent(event:Event):void {
            findpropstrict trace
            pushstring "event "
            getlocal1
            getproperty type
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function tryLoadURL(view:StageWebView):void {
            getlocal0
            pushscope
        Ltry:
            getlocal1
            pushstring "http://example.com/"
            callpropvoid loadURL, 1
            findpropstrict trace
            pushstring "loadURL ok"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal2
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "loadURL "
            getlocal2
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        public function tryLocation(view:StageWebView):void {
            getlocal0
            pushscope
        Ltry:
            getlocal1
            getproperty location
            pop
            findpropstrict trace
            pushstring "location ok"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal2
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "location "
            getlocal2
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        public function tryViewPort(view:StageWebView):void {
            getlocal0
            pushscope
        Ltry:
            getlocal1
            pushnull
            setproperty viewPort
            findpropstrict trace
            pushstring "viewPort ok"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal2
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "viewPort "
            getlocal2
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        public function tryStage(view:StageWebView):void {
            getlocal0
            pushscope
        Ltry:
            getlocal1
            getlocal0
            getproperty stage
            setproperty stage
            findpropstrict trace
            pushstring "stage ok"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal2
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "stage "
            getlocal2
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
        public function tryDispose(view:StageWebView):void {
            getlocal0
            pushscope
        Ltry:
            getlocal1
            callpropvoid dispose, 0
            findpropstrict trace
            pushstring "dispose ok"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal2
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "dispose "
            getlocal2
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
    }
}
