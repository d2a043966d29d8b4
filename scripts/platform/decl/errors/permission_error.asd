// PermissionError: raised when the platform refuses a permission.
package vexil.errors {
    [index(300)]
    [API(681)]
    public class PermissionError extends Error {
        public function PermissionError(message:String, id:int) = base_ctor(message, id);
        public function toString():String;
    }
}
