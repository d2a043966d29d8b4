// A mounted storage volume, as its six values.
package vexil.filesystem {
    [Version("tarro2.0")]
    public class StorageVolume {
        private var _rootDir:File;
        private var _name:String;
        private var _isWritable:Boolean;
        private var _isRemovable:Boolean;
        private var _fileSystemType:String;
        private var _drive:String;
        public function StorageVolume(rootDirPath:File, name:String, writable:Boolean, removable:Boolean, fileSysType:String, drive:String);
        public function get rootDirectory():File = field_get(_rootDir);
        public function get name():String = field_get(_name);
        public function get isWritable():Boolean = field_get(_isWritable);
        public function get isRemovable():Boolean = field_get(_isRemovable);
        public function get fileSystemType():String = field_get(_fileSystemType);
        public function get drive():String = field_get(_drive);
    }
}
