// A script block whose initialiser logs "b".
package {
    function $init():void;
}
