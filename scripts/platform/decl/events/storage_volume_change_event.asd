// StorageVolumeChangeEvent: a storage volume mounted or unmounted, with its root directory.
package vexil.events {
    import vexil.filesystem.File;
    import vexil.filesystem.StorageVolume;

    [Version("tarro2.0")]
    public class StorageVolumeChangeEvent extends Event {
        public static const STORAGE_VOLUME_MOUNT:String = "storageVolumeMount";
        public static const STORAGE_VOLUME_UNMOUNT:String = "storageVolumeUnmount";

        private var _rootDirectory:File = null;
        private var _volume:StorageVolume = null;

        public function StorageVolumeChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, rootDirectory:File = null, storageVolume:StorageVolume = null);
        public function get rootDirectory():File;
        public function get storageVolume():StorageVolume;
        override public function clone():Event;
        override public function toString():String;
    }
}
