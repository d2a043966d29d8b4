// The platform's orientation numbers. Interface orientations (of the status bar and the view controllers):
// 0 unknown, 1 portrait, 2 upside down, 3 landscape right, 4 landscape left; a mask holds 1 << orientation.
// Device orientations share 0 to 2 but number the landscapes the other way round (3 left, 4 right) and add
// face up (5) and face down (6).
#pragma once

namespace host::ui {

enum InterfaceOrientation : long {
  kInterfaceOrientationUnknown = 0,
  kInterfaceOrientationPortrait = 1,
  kInterfaceOrientationPortraitUpsideDown = 2,
  kInterfaceOrientationLandscapeRight = 3,
  kInterfaceOrientationLandscapeLeft = 4,
};

enum InterfaceOrientationMask : long {
  kInterfaceOrientationMaskPortrait = 1 << 1,
  kInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
  kInterfaceOrientationMaskLandscapeRight = 1 << 3,
  kInterfaceOrientationMaskLandscapeLeft = 1 << 4,
  kInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
  kInterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
  kInterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

enum DeviceOrientation : long {
  kDeviceOrientationUnknown = 0,
  kDeviceOrientationPortrait = 1,
  kDeviceOrientationPortraitUpsideDown = 2,
  kDeviceOrientationLandscapeLeft = 3,
  kDeviceOrientationLandscapeRight = 4,
  kDeviceOrientationFaceUp = 5,
  kDeviceOrientationFaceDown = 6,
};

}  // namespace host::ui
