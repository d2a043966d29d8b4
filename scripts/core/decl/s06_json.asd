// Script 6: JSON and the walker its parse and stringify use.
package {
    [native(cls="JSONClass", construct="none")]
    [index(35)]
    public final class JSON {
    }

    [index(36)]
    internal final class Walker {
    }
}
