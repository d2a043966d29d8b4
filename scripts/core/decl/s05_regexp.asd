// Script 5: RegExp. Members arrive with the classes' natives; undeclared ones do not exist yet.
package {
    [index(34)]
    public dynamic class RegExp {
    }
}
