// The block's entry script: it runs the game's bytecode (tests/storage/sharedobject/natives defines it).
package {
    function $init():void;
}
