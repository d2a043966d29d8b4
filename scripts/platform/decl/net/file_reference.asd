// A file that the user chose or that a script names. The file information, dialogs and transfers are
// natives; the compiled members are the extension, loading into a new byte array and saving data.
package vexil.net {
    import vexil.events.EventDispatcher;
    import vexil.utils.ByteArray;

    [native(cls="FileReferenceClass", instance="FileReferenceObject")]
    [index(402)]
    [Event(name="uploadCompleteData", type="vexil.events.DataEvent")]
    [Event(name="httpResponseStatus", type="vexil.events.HTTPStatusEvent")]
    [Event(name="httpStatus", type="vexil.events.HTTPStatusEvent")]
    [Event(name="select", type="vexil.events.Event")]
    [Event(name="open", type="vexil.events.Event")]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="cancel", type="vexil.events.Event")]
    [Event(name="securityError", type="vexil.events.SecurityErrorEvent")]
    [Event(name="progress", type="vexil.events.ProgressEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    [Event(name="permissionStatus", type="vexil.events.PermissionEvent")]
    public class FileReference extends EventDispatcher {
        private static const kInvalidParamError:uint = 2004;
        private static const kNullPointerError:uint = 2007;
        private static const kInvalidCallError:uint = 2037;
        private static const kLocalSecurityError:uint = 2028;
        private static native function _ensureIsRootPlayer():void;
        [API(681)]
        public static native function get permissionStatus():String;
        public native function get creationDate():Date;
        public native function get creator():String;
        public native function get modificationDate():Date;
        public native function get name():String;
        public native function get size():Number;
        public native function get type():String;
        [Version("10")]
        public native function get data():ByteArray;
        public native function cancel():void;
        public native function download(request:URLRequest, defaultFileName:String = null):void;
        public native function upload(request:URLRequest, uploadDataFieldName:String = "Filedata", testUpload:Boolean = false):void;
        [API(661)]
        public native function uploadUnencoded(request:URLRequest):void;
        public native function browse(typeFilter:Array = null):Boolean;
        [API(681)]
        public native function requestPermission():void;
        public function get extension():String;
        [Version("10")]
        public function load():void;
        private native function _load(data:ByteArray):void;
        public function save(data:*, defaultFileName:String = null):void;
        private native function _save(data:ByteArray, defaultFileName:String):void;
    }
}
