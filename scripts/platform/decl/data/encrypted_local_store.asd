// Named byte items of the application in the platform's protected store. The compiled members check
// names and data and turn the natives' status codes into errors.
package vexil.data {
    import vexil.utils.ByteArray;

    [native(cls="EncryptedLocalStoreClass", instance="EncryptedLocalStoreObject")]
    [API(661)]
    public class EncryptedLocalStore {
        private static const ENCRYPTEDLOCALSTORE_DATABASE_ACCESS_ERROR = 1;
        private static const ENCRYPTEDLOCALSTORE_INTERNAL_ERROR = 2;
        private static const ENCRYPTEDLOCALSTORE_OUTOFMEMORY_ERROR = 3;
        private static const ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_SIGINVALID = 4;
        private static const ENCRYPTEDLOCALSTORE_PUBLISHERIDERROR_PASSEDIN_PUBID = 5;
        private static const ENCRYPTEDLOCALSTORE_APPHASH_COMPUTATION_ERROR = 6;
        private static const ENCRYPTEDLOCALSTORE_APPHASH_CHECK_ERROR = 7;
        private static const ENCRYPTEDLOCALSTORE_NOT_SUPPORTED_ERROR = 8;
        private static const ENCRYPTEDLOCALSTORE_VERSION_MISMATCH = 9;
        public static function setItem(name:String, data:ByteArray, digestBound:Boolean = false):void;
        public static function getItem(name:String):ByteArray;
        public static function removeItem(name:String):void;
        public static function reset():void;
        [Version("tarro2.0")]
        public static native function get isSupported():Boolean;
        private static function checkName(name:String):void;
        private static function processErrorCode(status:uint):void;
        private static native function setItemNative(name:String, data:ByteArray, digestBound:Boolean):uint;
        private static native function getItemNative(name:String, data:ByteArray):uint;
        private static native function removeItemNative(name:String):uint;
        private static native function resetNative():uint;
    }
}
