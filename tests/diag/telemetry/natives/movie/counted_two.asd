// A package variable under the local name of tlmnatives.one's function (counted_one.asd).
package tlmnatives.two {
    public var counted:int;
}
