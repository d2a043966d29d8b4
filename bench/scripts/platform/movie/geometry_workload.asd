// The geometry workload of the benchmarks, as a movie's bytecode calling the platform library's compiled
// members: per round Point.add and Point.distance, Rectangle.intersection, union and contains,
// Matrix.concat, invert and transformPoint, ColorTransform.concat and Vector3D.crossProduct, summed into
// one Number. run allocates a new object per result; runToOutput writes the same results into outputs
// made once.
package bench {
    import vexil.geom.Point;
    import vexil.geom.Rectangle;
    import vexil.geom.Matrix;
    import vexil.geom.ColorTransform;
    import vexil.geom.Vector3D;

    public class GeometryWorkload {
        public static function run(n:int):Number {
            pushbyte 0
            convert_d
            setlocal3
            getlex vexil.geom::Point
            pushbyte 1
            pushbyte 2
            construct 2
            coerce vexil.geom::Point
            setlocal 4
            getlex vexil.geom::Point
            pushbyte 3
            pushbyte 5
            construct 2
            coerce vexil.geom::Point
            setlocal 5
            getlex vexil.geom::Rectangle
            pushbyte 0
            pushbyte 0
            pushbyte 10
            pushbyte 10
            construct 4
            coerce vexil.geom::Rectangle
            setlocal 6
            getlex vexil.geom::Rectangle
            pushbyte 5
            pushbyte 5
            pushbyte 10
            pushbyte 10
            construct 4
            coerce vexil.geom::Rectangle
            setlocal 7
            getlex vexil.geom::Matrix
            pushbyte 1
            pushdouble 0.5
            pushdouble -0.5
            pushbyte 1
            pushbyte 3
            pushbyte 4
            construct 6
            coerce vexil.geom::Matrix
            setlocal 8
            getlex vexil.geom::Matrix
            pushdouble 0.8
            pushdouble 0.6
            pushdouble -0.6
            pushdouble 0.8
            pushbyte 0
            pushbyte 0
            construct 6
            coerce vexil.geom::Matrix
            setlocal 9
            getlex vexil.geom::ColorTransform
            construct 0
            coerce vexil.geom::ColorTransform
            setlocal 10
            getlex vexil.geom::ColorTransform
            construct 0
            coerce vexil.geom::ColorTransform
            setlocal 11
            getlex vexil.geom::Vector3D
            pushbyte 1
            pushbyte 2
            pushbyte 3
            construct 3
            coerce vexil.geom::Vector3D
            setlocal 12
            getlex vexil.geom::Vector3D
            pushbyte 4
            pushbyte 5
            pushbyte 6
            construct 3
            coerce vexil.geom::Vector3D
            setlocal 13
            getlex vexil.geom::Point
            construct 0
            coerce vexil.geom::Point
            setlocal 14
            getlex vexil.geom::Rectangle
            construct 0
            coerce vexil.geom::Rectangle
            setlocal 15
            getlex vexil.geom::Vector3D
            construct 0
            coerce vexil.geom::Vector3D
            setlocal 16
            pushbyte 0
            setlocal2
            jump Lcheck
        Lloop:
            label
            getlocal3
            getlocal 4
            getlocal 5
            callproperty add, 1
            getproperty x
            add
            convert_d
            setlocal3
            getlocal3
            getlex vexil.geom::Point
            getlocal 4
            getlocal 5
            callproperty distance, 2
            add
            convert_d
            setlocal3
            getlocal3
            getlocal 6
            getlocal 7
            callproperty intersection, 1
            getproperty width
            add
            convert_d
            setlocal3
            getlocal3
            getlocal 6
            getlocal 7
            callproperty union, 1
            getproperty width
            add
            convert_d
            setlocal3
            getlocal3
            getlocal 6
            pushbyte 3
            pushbyte 4
            callproperty contains, 2
            add
            convert_d
            setlocal3
            getlocal 8
            getlocal 9
            callpropvoid concat, 1
            getlocal 8
            callpropvoid invert, 0
            getlocal3
            getlocal 8
            getlocal 4
            callproperty transformPoint, 1
            getproperty x
            add
            convert_d
            setlocal3
            getlocal 10
            getlocal 11
            callpropvoid concat, 1
            getlocal3
            getlocal 12
            getlocal 13
            callproperty crossProduct, 1
            getproperty z
            add
            convert_d
            setlocal3
            inclocal_i 2
        Lcheck:
            getlocal2
            getlocal1
            iflt Lloop
            getlocal3
            returnvalue
        }
        public static function runToOutput(n:int):Number {
            pushbyte 0
            convert_d
            setlocal3
            getlex vexil.geom::Point
            pushbyte 1
            pushbyte 2
            construct 2
            coerce vexil.geom::Point
            setlocal 4
            getlex vexil.geom::Point
            pushbyte 3
            pushbyte 5
            construct 2
            coerce vexil.geom::Point
            setlocal 5
            getlex vexil.geom::Rectangle
            pushbyte 0
            pushbyte 0
            pushbyte 10
            pushbyte 10
            construct 4
            coerce vexil.geom::Rectangle
            setlocal 6
            getlex vexil.geom::Rectangle
            pushbyte 5
            pushbyte 5
            pushbyte 10
            pushbyte 10
            construct 4
            coerce vexil.geom::Rectangle
            setlocal 7
            getlex vexil.geom::Matrix
            pushbyte 1
            pushdouble 0.5
            pushdouble -0.5
            pushbyte 1
            pushbyte 3
            pushbyte 4
            construct 6
            coerce vexil.geom::Matrix
            setlocal 8
            getlex vexil.geom::Matrix
            pushdouble 0.8
            pushdouble 0.6
            pushdouble -0.6
            pushdouble 0.8
            pushbyte 0
            pushbyte 0
            construct 6
            coerce vexil.geom::Matrix
            setlocal 9
            getlex vexil.geom::ColorTransform
            construct 0
            coerce vexil.geom::ColorTransform
            setlocal 10
            getlex vexil.geom::ColorTransform
            construct 0
            coerce vexil.geom::ColorTransform
            setlocal 11
            getlex vexil.geom::Vector3D
            pushbyte 1
            pushbyte 2
            pushbyte 3
            construct 3
            coerce vexil.geom::Vector3D
            setlocal 12
            getlex vexil.geom::Vector3D
            pushbyte 4
            pushbyte 5
            pushbyte 6
            construct 3
            coerce vexil.geom::Vector3D
            setlocal 13
            getlex vexil.geom::Point
            construct 0
            coerce vexil.geom::Point
            setlocal 14
            getlex vexil.geom::Rectangle
            construct 0
            coerce vexil.geom::Rectangle
            setlocal 15
            getlex vexil.geom::Vector3D
            construct 0
            coerce vexil.geom::Vector3D
            setlocal 16
            pushbyte 0
            setlocal2
            jump Lcheck
        Lloop:
            label
            getlocal3
            getlocal 4
            getlocal 5
            getlocal 14
            callproperty addToOutput, 2
            getproperty x
            add
            convert_d
            setlocal3
            getlocal3
            getlex vexil.geom::Point
            getlocal 4
            getlocal 5
            callproperty distance, 2
            add
            convert_d
            setlocal3
            getlocal3
            getlocal 6
            getlocal 7
            getlocal 15
            callproperty intersectionToOutput, 2
            getproperty width
            add
            convert_d
            setlocal3
            getlocal3
            getlocal 6
            getlocal 7
            getlocal 15
            callproperty unionToOutput, 2
            getproperty width
            add
            convert_d
            setlocal3
            getlocal3
            getlocal 6
            pushbyte 3
            pushbyte 4
            callproperty contains, 2
            add
            convert_d
            setlocal3
            getlocal 8
            getlocal 9
            callpropvoid concat, 1
            getlocal 8
            callpropvoid invert, 0
            getlocal3
            getlocal 8
            getlocal 4
            getlocal 14
            callproperty transformPointToOutput, 2
            getproperty x
            add
            convert_d
            setlocal3
            getlocal 10
            getlocal 11
            callpropvoid concat, 1
            getlocal3
            getlocal 12
            getlocal 13
            getlocal 16
            callproperty crossProductToOutput, 2
            getproperty z
            add
            convert_d
            setlocal3
            inclocal_i 2
        Lcheck:
            getlocal2
            getlocal1
            iflt Lloop
            getlocal3
            returnvalue
        }
    }
}
