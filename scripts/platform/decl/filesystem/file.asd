// A file or directory path on the device. The compiled half decides what a path is (normalising,
// resolving, relative paths, the app:, app-storage: and file: URLs) and computes the special
// directories; file-system work is native.
package vexil.filesystem {
    import vexil.desktop.Icon;
    import vexil.net.FileReference;

    [native(cls="FileClass", instance="FileObject")]
    [API(661)]
    [index(480)]
    [Event(name="directoryListing", type="vexil.events.FileListEvent")]
    [Event(name="selectMultiple", type="vexil.events.FileListEvent")]
    [Event(name="select", type="vexil.events.Event")]
    [Event(name="complete", type="vexil.events.Event")]
    [Event(name="cancel", type="vexil.events.Event")]
    [Event(name="permissionStatus", type="vexil.events.PermissionEvent")]
    [Event(name="securityError", type="vexil.events.SecurityErrorEvent")]
    [Event(name="ioError", type="vexil.events.IOErrorEvent")]
    public class File extends FileReference {
        private static const kInvalidCallError:uint = 2037;
        private static const kNullPointerError:uint = 2007;
        private static const kInvalidParamError:uint = 2004;
        private static const kFileBadPathName:uint = 3000;
        private static const kFileAccessDenied = 3001;
        private static const kFileDoesNotExist = 3003;
        private static const kFilePermissionUpload:uint = 1;
        private static const kFilePermissionProgrammatic:uint = 8;
        private static const kFilePermissionLocalStore:uint = 16;
        private static const kFilePermissionTemp:uint = 32;
        private static const kFilePermissionAppResource:uint = 64;
        private static var _systemCharset:String;
        private static var _separator:String;
        private static var _lineEnding:String;
        private static var pathIsURL:RegExp;
        private static var uriParts:RegExp;
        private static var fileUrlLocalhostPrefix:RegExp;
        private static var parentComps:Array;
        private static var m_userDirectoryPath:String;
        private static var m_documentsDirectoryPath:String;
        private static var m_desktopDirectoryPath:String;
        private static var m_appDataDirectoryPath:String;
        private static var m_appStorageDirectoryPath:String;
        private static var m_appResourceDirectoryPath:String;
        private static var m_cacheDirectoryPath:String;
        private static var m_workingDirectoryPath:String;
        private static var ensureappStorageDir:Boolean;

        public function File(path:String = null);
        static function $cinit():void;

        // Paths and URLs.
        private static function normalizePath(path:String, moreComponents:Array = null, protectBase:Boolean = false):String;
        private static function pathIsRelative(path:String):Boolean;
        private static function pathHasPrefix(path:String, prefix:String):*;
        private static function getFile(path:String, flags:uint = 0, redline:uint = 0):File;
        private function setFileInfo(path:String, flags:uint = 0, redline:uint = 0):void;
        public function resolvePath(path:String):File;
        public function resolveComponents(components:Array, target:File = null, protectBase:Boolean = false):File;
        public function getRelativePath(other:FileReference, allowParentSteps:Boolean = false):String;
        public function get parent():File;
        public function get nativePath():String;
        public function set nativePath(value:String):void;
        public function get url():String;
        public function set url(value:String):void;
        public function canonicalize():void;
        public function clone():File;

        // Special directories, temporary files and the platform strings.
        public static function get userDirectory():File;
        public static function get documentsDirectory():File;
        public static function get desktopDirectory():File;
        public static function get applicationDirectory():File;
        public static function get applicationStorageDirectory():File;
        public static function get applicationRemovableStorageDirectory():File;
        public static function get workingDirectory():File;
        [API(686)]
        public static function get cacheDirectory():File;
        public static function get separator():String;
        public static function get lineEnding():String;
        public static function get systemCharset():String;
        private static function get userDirectoryPath():String;
        private static function get documentsDirectoryPath():String;
        private static function get desktopDirectoryPath():String;
        private static function get cacheDirectoryPath():String;
        private static function get appResourceDirectoryPath():String;
        private static function get appDataDirectoryPath():String;
        private static function get appStorageDirectoryPath():String;
        public static function createTempFile():File;
        public static function createTempDirectory():File;

        // Status of the file.
        public function get exists():Boolean;
        public function get isHidden():Boolean;
        public function get isDirectory():Boolean;
        public function get isPackage():Boolean;
        public function get isSymbolicLink():Boolean;
        public override function cancel():void;
        public override function toString():String;
        [Version("tarro2.0")]
        public function get downloaded():Boolean;
        [Version("tarro2.0")]
        public function set downloaded(value:Boolean):void;
        private function get _isInApplicationStorageDirectory():Boolean;
        [Version("tarro2.0")]
        public function openWithDefaultApplication():void;

        // File-system operations.
        public static native function getRootDirectories():Array;
        [API(681)]
        public static native function get permissionStatus():String;
        [API(681)]
        public override native function requestPermission():void;
        public native function browseForOpen(title:String, typeFilter:Array = null):void;
        public native function browseForOpenMultiple(title:String, typeFilter:Array = null):void;
        public native function browseForSave(title:String):void;
        public native function browseForDirectory(title:String):void;
        public native function deleteFile():void;
        public native function deleteFileAsync():void;
        public native function deleteDirectory(deleteDirectoryContents:Boolean = false):void;
        public native function deleteDirectoryAsync(deleteDirectoryContents:Boolean = false):void;
        public native function copyTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function copyToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveToTrash():void;
        public native function moveToTrashAsync():void;
        public native function createDirectory():void;
        public native function getDirectoryListing():Array;
        public native function getDirectoryListingAsync():void;
        public native function get icon():Icon;
        public native function get spaceAvailable():Number;
        [API(686)]
        public native function get preventBackup():Boolean;
        [API(686)]
        public native function set preventBackup(value:Boolean):void;

        // The natives that the compiled half builds on.
        private native function _setFileInfo(path:String, flags:uint, redline:uint):void;
        private static native function _getNativePathFor(fileReference:FileReference):String;
        private static native function _getNativePath(fileReference:FileReference):String;
        private static native function _getFlagsFor(fileReference:FileReference):uint;
        private static native function _getRedlineFor(fileReference:FileReference):uint;
        private static native function _checkAccessFor(fileReference:FileReference):void;
        private static native function _checkPathAccessFor(fileReference:FileReference):void;
        private static native function _checkUpdateFor(fileReference:FileReference):void;
        private static native function urlFromPath(path:String):String;
        private static native function pathFromUrl(url:String):String;
        private static native function initSeparator():String;
        private static native function initSystemCharset():String;
        private static native function initUserDir():String;
        private static native function initDocumentsDir():String;
        private static native function initDesktopDir():String;
        private static native function initCacheDir():String;
        private static native function initAppResourceDir():String;
        private static native function initAppDataDirRoot():String;
        private static native function _getAppId():String;
        private static native function _getPubId():String;
        private static native function get_workingDirectoryPath():String;
        private static native function get appRemovableStoragePath():String;
        private static native function _createTempFile():String;
        private static native function _createTempDirectory():String;
        private native function _exists():Boolean;
        private native function _isHidden():Boolean;
        private native function _isDirectory():Boolean;
        private native function _isPackage():Boolean;
        private native function _isSymbolicLink():Boolean;
        private native function _isBlackListed():Boolean;
        private native function _getDownloadedStatus():Boolean;
        private native function _setDownloadedStatus(value:Boolean):void;
        private native function _getCanonicalPath():String;
        private native function _openWithDefaultApplication():void;
        private native function _cancel():void;
    }
}
