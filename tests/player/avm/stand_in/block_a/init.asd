// A script block whose initialiser logs "a" and then throws.
package {
    function $init():void;
}
