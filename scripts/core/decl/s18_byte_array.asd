// Script 18: the compression names, the two extended data interfaces and ByteArray.
package vexil.utils {
    [index(51)]
    public final class CompressionAlgorithm {
    }

    [index(52)]
    internal interface IDataInput2 extends IDataInput {
    }

    [index(53)]
    internal interface IDataOutput2 extends IDataOutput {
    }

    [index(54)]
    public class ByteArray implements IDataInput2, IDataOutput2 {
    }
}
