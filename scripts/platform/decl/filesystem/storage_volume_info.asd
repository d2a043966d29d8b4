// Storage volumes are not reported here: the class answers that it is unsupported.
package vexil.filesystem {
    import vexil.events.EventDispatcher;

    public final class StorageVolumeInfo extends EventDispatcher {
        public static function get isSupported():Boolean = inert(false);
        public static function get storageVolumeInfo():StorageVolumeInfo = inert(null);
        public function getStorageVolumes():Vector.<StorageVolume> = inert(null);
    }
}
