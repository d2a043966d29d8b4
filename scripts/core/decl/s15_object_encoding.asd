// Script 15: ObjectEncoding. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.net {
    [index(47)]
    public final class ObjectEncoding {
    }
}
