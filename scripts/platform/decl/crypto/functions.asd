// Cryptographically strong random bytes.
package vexil.crypto {
    import vexil.utils.ByteArray;

    [API(674)]
    public native function generateRandomBytes(numberRandomBytes:uint):ByteArray;
}
