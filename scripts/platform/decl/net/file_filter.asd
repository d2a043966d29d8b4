// One entry of a file dialog's list of file types; the three strings live in the native object.
package vexil.net {
    [native(cls="FileFilterClass", instance="FileFilterObject")]
    public final class FileFilter {
        public function FileFilter(description:String, extension:String, macType:String = null)
            = assign_ctor(description, extension, macType);
        public native function get description():String;
        public native function set description(value:String):void;
        public native function get extension():String;
        public native function set extension(value:String):void;
        public native function get macType():String;
        public native function set macType(value:String):void;
    }
}
