// Script 8: the data input interface. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.utils {
    [index(40)]
    public interface IDataInput {
    }
}
