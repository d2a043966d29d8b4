// Script 4: Date. Members arrive with the classes' natives; undeclared ones do not exist yet.
package {
    [index(33)]
    public dynamic class Date {
    }
}
