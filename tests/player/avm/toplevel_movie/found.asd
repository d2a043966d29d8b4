// Definitions of a package for the lookup by qualified name: a class, and a constant that is no class.
package toplevel.pkg {
    public class Found {
    }
    public const notAClass:int = 7;
}
