package vexil.display {
    public final class SWFVersion {
        public static const VEXIL1:uint = 1;
        public static const VEXIL2:uint = 2;
        public static const VEXIL3:uint = 3;
        public static const VEXIL4:uint = 4;
        public static const VEXIL5:uint = 5;
        public static const VEXIL6:uint = 6;
        public static const VEXIL7:uint = 7;
        public static const VEXIL8:uint = 8;
        public static const VEXIL9:uint = 9;
        public static const VEXIL10:uint = 10;
        public static const VEXIL11:uint = 11;
        public static const VEXIL12:uint = 12;
    }
}
