// WorkerDomain: creates and lists the workers of the environment. The current domain is stored by the
// runtime when it creates the class object.
package vexil.system {
    import vexil.utils.ByteArray;

    [native(cls="WorkerDomainClass", instance="WorkerDomainObject", construct="native")]
    [index(24)]
    [API(680)]
    public final class WorkerDomain {
        private static var _current:WorkerDomain;

        public static function get current():WorkerDomain;
        public static native function get isSupported():Boolean;
        public native function createWorker(swf:ByteArray, giveAppPrivileges:Boolean = false):Worker;
        public native function listWorkers():Vector.<Worker>;
    }
}
