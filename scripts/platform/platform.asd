// The platform script library. Its classes and functions are declared here as they arrive; until then the
// library defines nothing and its block holds only the script initializer.
package {
}
