// The file-reference end-to-end test's document class: it makes a FileReference, traces what its browse
// answers and, when the browse is cancelled (this platform shows no chooser), traces "cancel", drops the
// reference and makes a second one whose browse (the first one's over) it traces too; the player's end takes
// both down.
package filereferencetest {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.net.FileReference;

    public dynamic class FileMovie extends Sprite {
        public function FileMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            getlex vexil.net::FileReference
            construct 0
            setproperty ref
            getlocal0
            getproperty ref
            pushstring "cancel"
            getlocal0
            getproperty onCancel
            callpropvoid addEventListener, 2
            findpropstrict trace
            pushstring "browse "
            getlocal0
            getproperty ref
            callproperty browse, 0
            add
            callpropvoid trace, 1
            returnvoid
        }
        public function onCancel(event:Event):void {
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "cancel"
            callpropvoid trace, 1
            getlocal0
            pushnull
            setproperty ref
            getlocal0
            getlex vexil.net::FileReference
            construct 0
            setproperty second
            findpropstrict trace
            pushstring "second "
            getlocal0
            getproperty second
            callproperty browse, 0
            add
            callpropvoid trace, 1
            returnvoid
        }
    }
}
