// Script 9: the data output interface. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.utils {
    [index(41)]
    public interface IDataOutput {
    }
}
