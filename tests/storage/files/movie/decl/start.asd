// The block's entry script: it runs the reader's bytecode (tests/storage/files defines it).
package {
    function $init():void;
}
