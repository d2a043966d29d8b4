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
        public function get rootDirectory():File;
        public function get name():String;
        public function get isWritable():Boolean;
        public function get isRemovable():Boolean;
        public function get fileSystemType():String;
        public function get drive():String;
    }
}
