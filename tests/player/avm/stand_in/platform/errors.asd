// The platform's own error class that the script host raises for damaged movies.
package vexil.errors {
    public dynamic class InvalidSWFError extends Error {
        public function InvalidSWFError(message:String = "", id:int = 0) {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            constructsuper 2
            returnvoid
        }
    }
}
