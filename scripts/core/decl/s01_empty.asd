// Script 1 defines nothing; it keeps the script numbering of the library.
package {
    function $init():void;
}
