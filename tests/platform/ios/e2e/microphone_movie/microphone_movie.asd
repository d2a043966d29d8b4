// The microphone end-to-end test's document class: it traces the device names, gets the default microphone
// and traces the code and level of every status event the microphone sends.
package microphonetest {
    import vexil.display.Sprite;
    import vexil.events.StatusEvent;
    import vexil.media.Microphone;

    public dynamic class MicrophoneMovie extends Sprite {
        public function MicrophoneMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "names "
            getlex vexil.media::Microphone
            getproperty names
            getproperty length
            add
            pushstring " "
            add
            getlex vexil.media::Microphone
            getproperty names
            add
            callpropvoid trace, 1
            getlocal0
            getlex vexil.media::Microphone
            callproperty getMicrophone, 0
            setproperty mic
            findpropstrict trace
            pushstring "microphone "
            getlocal0
            getproperty mic
            getproperty name
            add
            callpropvoid trace, 1
            getlocal0
            getproperty mic
            pushstring "status"
            getlocal0
            getproperty onStatus
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onStatus(event:StatusEvent):void {
            getlocal0
            pushscope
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
            returnvoid
        }
    }
}
