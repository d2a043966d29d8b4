// FileListEvent: the files of a directory listing or of a multiple selection.
package vexil.events {
    [index(306)]
    [API(661)]
    public class FileListEvent extends Event {
        public static const DIRECTORY_LISTING:String = "directoryListing";
        public static const SELECT_MULTIPLE:String = "selectMultiple";

        [ArrayElementType("vexil.filesystem.File")]
        public var files:Array;

        public function FileListEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, files:Array = null)
            = event_ctor(super(type, bubbles, cancelable), files = files);
    }
}
