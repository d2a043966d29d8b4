// Script 12: the dynamic property output interface. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.net {
    [index(44)]
    public interface IDynamicPropertyOutput {
    }
}
