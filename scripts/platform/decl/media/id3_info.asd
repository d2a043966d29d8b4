// ID3Info: the metadata of an MP3 sound; Sound.id3 fills it and may add further properties.
package vexil.media {
    public final dynamic class ID3Info {
        public var songName:String;
        public var artist:String;
        public var album:String;
        public var year:String;
        public var comment:String;
        public var genre:String;
        public var track:String;
    }
}
