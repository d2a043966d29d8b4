"""The game's application bundle: Info.plist, the movie, the packaged descriptor and the game-center extension
with its library movie (one frame holding the stubs of the extension's blocks)."""

import json
import os
import plistlib
import shutil
from xml.sax.saxutils import escape

from tools.swfgen import game_movie, input_script, swf

NAME = "Ketto"
APP_ID = "com.plinthor.ketto"
EXTENSION_ID = "com.quarnel.nex.gameCenter"
EXTENSION_PLATFORMS = ("iPhone-ARM", "default")
EXTENSION_INITIALIZER = "gameCenterExtInitializer"
EXTENSION_FINALIZER = "gameCenterExtFinalizer"
# The packaged descriptor's namespace: the runtime's own descriptor version.
DESCRIPTOR_NAMESPACE = "http://ns.quarnel.com/tarro/application/33.1"
VERSION = "1.0"
# The runtime's own resources (the editing menu's words), under the bundle's "Versions/1.0/Resources".
RUNTIME_RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "ios",
                                 "resources")


def info_plist():
    return plistlib.dumps({
        "CFBundleExecutable": NAME,
        "CFBundleIdentifier": APP_ID,
        "CFBundleName": NAME,
        "CFBundleShortVersionString": VERSION,
        "CTInitialWindowContent": NAME + ".swf",
        "Extensions": [EXTENSION_ID],
    }, sort_keys=True)


def application_xml():
    return ('<?xml version="1.0" encoding="utf-8" standalone="no"?>\n'
            '<application xmlns="%s">\n'
            '  <id>%s</id>\n'
            '  <filename>%s</filename>\n'
            '  <versionNumber>%s</versionNumber>\n'
            '  <initialWindow>\n'
            '    <content>%s.swf</content>\n'
            '  </initialWindow>\n'
            '  <extensions>\n'
            '    <extensionID>%s</extensionID>\n'
            '  </extensions>\n'
            '</application>\n') % (DESCRIPTOR_NAMESPACE, escape(APP_ID), escape(NAME), VERSION, escape(NAME),
                                   escape(EXTENSION_ID))


def extension_xml():
    platforms = "".join(
        '    <platform name="%s">\n'
        '      <applicationDeployment>\n'
        '        <initializer>%s</initializer>\n'
        '        <finalizer>%s</finalizer>\n'
        '      </applicationDeployment>\n'
        '    </platform>\n' % (name, EXTENSION_INITIALIZER, EXTENSION_FINALIZER) for name in EXTENSION_PLATFORMS)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<extension>\n  <id>%s</id>\n'
            '  <versionNumber>%s</versionNumber>\n  <platforms>\n%s  </platforms>\n</extension>\n') % (
                escape(EXTENSION_ID), VERSION, platforms)


def library_movie(blocks):
    """One frame: the script flag, then one DoABC2 stub per block, in the given order."""
    s = game_movie.settings()
    body = bytearray(swf.file_attributes(swf.ATTR_SCRIPT3))
    for block in blocks:
        body += swf.do_abc2(game_movie.stub(block), flags=0)
    body += swf.show_frame() + swf.end()
    return swf.header(int(s["version"]), (0, 0, 0, 0), float(s["frame_rate"]), 1, body)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_bundle(out_dir, game_block, extension_blocks):
    """Writes out_dir/Ketto.app whole (anything there before is removed) and next to it layout.json, the stage
    positions the tests need, and the demo's input script with its length (demo-input.txt, demo-frames.txt);
    returns the bundle's path."""
    root = os.path.join(out_dir, NAME + ".app")
    shutil.rmtree(root, ignore_errors=True)
    write(os.path.join(root, "Info.plist"), info_plist())
    movie, layout = game_movie.build(game_block)
    write(os.path.join(root, NAME + ".swf"), movie)
    write(os.path.join(out_dir, "layout.json"), (json.dumps(layout, indent=1, sort_keys=True) + "\n").encode())
    input_script.write_demo(out_dir, layout)
    meta = os.path.join(root, "META-INF", "TARRO")
    write(os.path.join(meta, "application.xml"), application_xml().encode("utf-8"))
    nex = os.path.join(meta, "extensions", EXTENSION_ID, "META-INF", "NEX")
    write(os.path.join(nex, "extension.xml"), extension_xml().encode("utf-8"))
    write(os.path.join(nex, EXTENSION_PLATFORMS[0], "library.swf"), library_movie(extension_blocks))
    for name in sorted(os.listdir(RUNTIME_RESOURCES)):
        with open(os.path.join(RUNTIME_RESOURCES, name), "rb") as f:
            write(os.path.join(root, "Versions", VERSION, "Resources", name), f.read())
    return root
