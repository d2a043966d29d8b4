// The camera end-to-end test's document class: it traces the camera names and the default camera, puts a
// 160 x 120 Video on the stage, counts its frames and, at the fifth, traces the size of the picture the
// Video shows. At the first frame it attaches the camera to the Video and traces whether that threw.
package cameratest {
    import vexil.display.Sprite;
    import vexil.events.Event;
    import vexil.media.Camera;
    import vexil.media.Video;

    public dynamic class CameraMovie extends Sprite {
        public function CameraMovie() {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict trace
            pushstring "names "
            getlex vexil.media::Camera
            getproperty names
            getproperty length
            add
            pushstring " "
            add
            getlex vexil.media::Camera
            getproperty names
            add
            callpropvoid trace, 1
            getlocal0
            getlex vexil.media::Camera
            callproperty getCamera, 0
            setproperty cam
            findpropstrict trace
            pushstring "camera "
            getlocal0
            getproperty cam
            add
            callpropvoid trace, 1
            getlocal0
            getlex vexil.media::Video
            pushshort 160
            pushbyte 120
            construct 2
            setproperty video
            getlocal0
            getlocal0
            getproperty video
            callpropvoid addChild, 1
            getlocal0
            pushbyte 0
            setproperty frames
            getlocal0
            pushstring "enterFrame"
            getlocal0
            getproperty onFrame
            callpropvoid addEventListener, 2
            returnvoid
        }
        public function onFrame(event:Event):void {
            getlocal0
            pushscope
            getlocal0
            getlocal0
            getproperty frames
            increment_i
            setproperty frames
            getlocal0
            getproperty frames
            pushbyte 1
            ifne Lsize
            getlocal0
            callpropvoid attach, 0
        Lsize:
            getlocal0
            getproperty frames
            pushbyte 5
            ifne Ldone
            findpropstrict trace
            pushstring "video "
            getlocal0
            getproperty video
            getproperty videoWidth
            add
            pushstring " x "
            add
            getlocal0
            getproperty video
            getproperty videoHeight
            add
            callpropvoid trace, 1
        Ldone:
            returnvoid
        }
        // Attaches the camera to the Video; traces "attached", or "attach error <id>" when that throws.
        public function attach():void {
            getlocal0
            pushscope
        Ltry:
            getlocal0
            getproperty video
            getlocal0
            getproperty cam
            callpropvoid attachCamera, 1
            findpropstrict trace
            pushstring "attached"
            callpropvoid trace, 1
        Lend:
            returnvoid
        Lcatch:
            setlocal1
            getlocal0
            pushscope
            findpropstrict trace
            pushstring "attach error "
            getlocal1
            getproperty errorID
            add
            callpropvoid trace, 1
            returnvoid
            .try Ltry Lend Lcatch
        }
    }
}
