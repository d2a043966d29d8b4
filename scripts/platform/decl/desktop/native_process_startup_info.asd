// NativeProcessStartupInfo: the executable, working directory and arguments of a process to start.
// Processes are not supported here: the getters answer null and the setters ignore their value.
package vexil.desktop {
    import vexil.filesystem.File;

    public class NativeProcessStartupInfo {
        public function get executable():File = inert(null);
        public function set executable(value:File):void = empty();
        public function get workingDirectory():File = inert(null);
        public function set workingDirectory(value:File):void = empty();
        public function get arguments():Vector.<String> = inert(null);
        public function set arguments(value:Vector.<String>):void = empty();
    }
}
