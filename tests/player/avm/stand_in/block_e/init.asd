// A script block whose compiled initialiser calls the package-level functions by name and logs what
// they answer under the code context of the movie that loads it (the constant keeps the blocks apart).
package {
    public const probeBlock:String = "e";
    function $init():void;
}
