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

        public function StorageVolumeChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, rootDirectory:File = null, storageVolume:StorageVolume = null)
            = event_ctor(super(type, bubbles, cancelable), _rootDirectory = rootDirectory, _volume = storageVolume);
        public function get rootDirectory():File = field_get(_rootDirectory);
        public function get storageVolume():StorageVolume = field_get(_volume);
        override public function clone():Event
            = event_clone(StorageVolumeChangeEvent, get type, get bubbles, get cancelable, _rootDirectory, _volume);
        override public function toString():String
            = event_toString("StorageVolumeChangeEvent", "type", "bubbles", "cancelable", "rootDirectory",
                "storageVolume");
    }
}
