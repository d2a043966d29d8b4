// Script 14: the externalizable interface. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.utils {
    [index(46)]
    public interface IExternalizable {
    }
}
