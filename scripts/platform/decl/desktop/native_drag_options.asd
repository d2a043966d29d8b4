// The drag actions: the permissions a drag offers and the names of the drop actions.
package vexil.desktop {
    public class NativeDragOptions {
        public var allowCopy:Boolean = true;
        public var allowMove:Boolean = true;
        public var allowLink:Boolean = true;

        public function toString():String;
    }

    public class NativeDragActions {
        public static const COPY:String = "copy";
        public static const MOVE:String = "move";
        public static const LINK:String = "link";
        public static const NONE:String = "none";
    }
}
