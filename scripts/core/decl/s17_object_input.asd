// Script 17: the object input of the object encoding. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.utils {
    [index(50)]
    internal class ObjectInput implements IDataInput {
    }
}
