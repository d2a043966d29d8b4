// Script 19: the object output of the object encoding. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.utils {
    [index(55)]
    internal class ObjectOutput implements IDataOutput {
    }
}
