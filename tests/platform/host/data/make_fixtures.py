#!/usr/bin/env python3
"""Regenerates the Info.plist fixtures: python3 tests/platform/host/data/make_fixtures.py"""
import datetime
import os
import plistlib

here = os.path.dirname(os.path.abspath(__file__))
info = {
    "CFBundleIdentifier": "com.example.puzzle",
    "CFBundleShortVersionString": "2.3",
    "CTAspectRatio": "portrait",
    "CTAutoOrients": True,
    "CTMaxSWFMajorVersion": 30,
    "incomingDebugPort": "7936",
    "renderMode": "gpu",
    "CTForceRenderModeCPUDevices": "iPhone5 iPad2,1",
    "Extensions": ["com.example.gamecenter", 12, "com.example.other"],
    "UIInterfaceOrientation": "UIInterfaceOrientationPortrait",
    "DebugMode": False,
    "Built": datetime.datetime(2020, 1, 2, 3, 4, 5),
    "Icon": b"\x00\x01\x02",
    "Ratio": 1.5,
    "Nested": {"Depth": [{"x": -7}]},
}
# The document type line is left out: the reader does not need it.
xml = b"\n".join(line for line in plistlib.dumps(info, fmt=plistlib.FMT_XML).split(b"\n")
                 if not line.startswith(b"<!DOCTYPE"))
with open(os.path.join(here, "Game.app", "Info.plist"), "wb") as f:
    f.write(xml)
with open(os.path.join(here, "Binary.app", "Info.plist"), "wb") as f:
    plistlib.dump(info, f, fmt=plistlib.FMT_BINARY)
