// Script 20: the default dynamic property output. Members arrive with the classes' natives; undeclared ones do not exist yet.
package vexil.net {
    [index(56)]
    internal class DynamicPropertyOutput implements IDynamicPropertyOutput {
    }
}
