// A package function whose local name tlmnatives.two defines too, as a variable (counted_two.asd).
package tlmnatives.one {
    public function counted():void {
        getlocal0
        pushscope
        returnvoid
    }
}
