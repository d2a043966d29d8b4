// An object whose text assistive technology can search.
package vexil.accessibility {
    [Version("10.1")]
    public interface ISearchableText {
        function get searchText():String;
    }
}
