// The byte orders of the binary readers and writers.
package vexil.utils {
    public final class Endian {
        public static const BIG_ENDIAN:String = "bigEndian";
        public static const LITTLE_ENDIAN:String = "littleEndian";
    }
}
