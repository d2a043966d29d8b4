// Script 13: the dynamic property writer interface. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.net {
    [index(45)]
    public interface IDynamicPropertyWriter {
    }
}
