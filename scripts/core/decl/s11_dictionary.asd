// Script 11: Dictionary. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.utils {
    [index(43)]
    public dynamic class Dictionary {
    }
}
