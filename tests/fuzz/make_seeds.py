#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets of tests/fuzz that read
network, update, text, audio, effect, shader and DragonBones data and PVR
texture containers, and the inputs that once crashed them
(crashes/<target>/).

    python3 tests/fuzz/make_seeds.py            # every target
    python3 tests/fuzz/make_seeds.py uri manifest

Everything is made here from scratch: JSON, zip archives, WAVE files, BDF
fonts and binary DragonBones data by this script, a font of bitmap strikes
by the fixture fonts' make_pixel.py; Ogg Vorbis and MP3 seeds
by sox, oggenc and lame (Debian packages sox, vorbis-tools, lame), and the
TrueType seeds by fontTools (python3-fonttools) when they are installed:
without them those seeds are left as they are. Seeds stay small (a few KB)
so that mutations stay fast; the crash inputs are as large as the fault
needs.
"""
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zipfile
import math

HERE = os.path.dirname(os.path.abspath(__file__))
# The byte-level zip64 writer of the zip fixtures.
sys.path.insert(0, os.path.join(HERE, "..", "fixtures", "zip"))
sys.dont_write_bytecode = True
import make_archives  # noqa: E402


def write(kind, target, name, data):
    folder = os.path.join(HERE, kind, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def seed(target, name, data):
    write("corpus", target, name, data)


def crash(target, name, data):
    write("crashes", target, name, data)


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def deep_arrays(depth):
    """`depth` nested arrays: the shape that overflowed recursive parsers."""
    return "[" * depth + "]" * depth


DEEP = 100000

# ---------------------------------------------------------------------------
# DragonBones


def skeleton(name, armatures):
    return {"version": "5.5", "compatibleVersion": "5.5", "name": name, "frameRate": 24, "armature": armatures}


def simple_armature():
    return {
        "name": "simple", "type": "Armature", "frameRate": 24,
        "bone": [{"name": "root"}, {"name": "body", "parent": "root", "length": 20,
                                    "transform": {"y": -10, "skX": 15, "skY": 15}}],
        "slot": [{"name": "s", "parent": "body", "color": {"aM": 80}}],
        "skin": [{"slot": [{"name": "s", "display": [{"name": "body"}, {"name": "blade", "transform": {"x": 4}}]}]}],
        "animation": [{"name": "idle", "duration": 12, "playTimes": 0,
                       "bone": [{"name": "body",
                                 "translateFrame": [{"duration": 6, "tweenEasing": 0, "x": 5},
                                                    {"duration": 6, "curve": [0.5, 0, 0.5, 1], "y": 3},
                                                    {"duration": 0}],
                                 "rotateFrame": [{"duration": 12, "rotate": 30}, {"duration": 0}],
                                 "scaleFrame": [{"duration": 12, "x": 1.5}, {"duration": 0}]}],
                       "slot": [{"name": "s", "displayFrame": [{"duration": 6, "value": 1}, {"duration": 6}],
                                 "colorFrame": [{"duration": 12, "value": {"aM": 50}}, {"duration": 0}]}],
                       "frame": [{"duration": 3}, {"duration": 9, "events": [{"name": "step"}],
                                                   "sound": "s.mp3"}]}],
    }


def mesh_armature():
    vertices = [-10, -10, 10, -10, 10, 10, -10, 10]
    return {
        "name": "meshy", "frameRate": 30,
        "bone": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10},
                 {"name": "b", "parent": "a", "transform": {"x": 10}}],
        "slot": [{"name": "m", "parent": "root"}, {"name": "w", "parent": "root", "blendMode": "add"}],
        "ik": [{"name": "reach", "bone": "b", "target": "root", "chain": 1, "bendPositive": False, "weight": 0.5}],
        "skin": [{"name": "", "slot": [
            {"name": "m", "display": [{"type": "mesh", "name": "body", "width": 20, "height": 20,
                                       "vertices": vertices, "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                                       "triangles": [0, 1, 2, 0, 2, 3], "edges": [0, 1, 1, 2]}]},
            {"name": "w", "display": [{"type": "mesh", "name": "blade",
                                       "vertices": vertices, "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                                       "triangles": [0, 1, 2, 0, 2, 3],
                                       "weights": [1, 1, 1, 2, 1, 0.5, 2, 0.5, 1, 2, 1, 1, 1, 1],
                                       "bonePose": [1, 1, 0, 0, 1, 0, 0, 2, 1, 0, 0, 1, 10, 0],
                                       "slotPose": [1, 0, 0, 1, 0, 0]},
                                      {"type": "boundingBox", "subType": "polygon", "vertices": vertices},
                                      {"type": "boundingBox", "subType": "ellipse", "width": 8, "height": 4}]}]}],
        "animation": [{"name": "bend", "duration": 20,
                       "ffd": [{"name": "body", "slot": "m", "frame": [
                           {"duration": 10, "offset": 2, "vertices": [1, 1, 2, 2]}, {"duration": 10}]}],
                       "ik": [{"name": "reach", "frame": [{"duration": 10, "weight": 1}, {"duration": 10}]}],
                       "zOrder": {"frame": [{"duration": 10, "zOrder": [0, 1]}, {"duration": 10}]}},
                      {"name": "wave", "duration": 5, "fadeInTime": 0.2}],
    }


def child_armature():
    return {
        "name": "parent",
        "bone": [{"name": "root"}],
        "slot": [{"name": "c", "parent": "root"}],
        "skin": [{"slot": [{"name": "c", "display": [{"type": "armature", "name": "simple"},
                                                      {"type": "armature", "name": "parent"}]}]}],
        "animation": [{"name": "run", "duration": 4, "frame": [{"duration": 1, "actions": [
            {"type": "play", "gotoAndPlay": "idle", "slot": "c"}]}, {"duration": 3}]}],
        "defaultActions": [{"gotoAndPlay": "run"}],
    }


def dragonbones_json():
    target = "dragonbones_json"
    seed(target, "simple.json", compact(skeleton("s", [simple_armature()])))
    seed(target, "mesh.json", compact(skeleton("m", [mesh_armature()])))
    seed(target, "child.json", compact(skeleton("c", [simple_armature(), child_armature()])))
    embedded = skeleton("e", [simple_armature()])
    embedded["textureAtlas"] = [{"name": "page", "imagePath": "p.png",
                                 "SubTexture": [{"name": "body", "x": 0, "y": 0, "width": 8, "height": 8}]}]
    seed(target, "embedded_atlas.json", compact(embedded))
    seed(target, "empty.json", compact(skeleton("nothing", [])))
    crash(target, "deep-arrays.json", '{"version":"5.5","name":"d","armature":' + deep_arrays(DEEP) + "}")


def atlas(name, textures, **extra):
    value = {"name": name, "imagePath": name + ".png", "width": 64, "height": 64}
    value.update(extra)
    value["SubTexture"] = textures
    return value


def dragonbones_atlas():
    target = "dragonbones_atlas"
    regions = [{"name": "body", "x": 2, "y": 2, "width": 20, "height": 30, "frameX": -1, "frameY": -2,
                "frameWidth": 22, "frameHeight": 34},
               {"name": "blade", "x": 24, "y": 2, "width": 8, "height": 30, "rotated": True},
               {"name": "head", "x": 34, "y": 2, "width": 16, "height": 16}]
    seed(target, "plain.json", compact(atlas("hero", regions)))
    seed(target, "scaled.json", compact(atlas("hero", regions[:2], scale=0.5, format="RGBA4444")))
    seed(target, "edge.json", compact(atlas("edge", [{"name": "body", "x": 60, "y": 60, "width": 10, "height": 10},
                                                     {"name": "head", "x": -4, "y": 0, "width": 0, "height": 5}],
                                            width=0, height=-1)))
    crash(target, "deep-arrays.json", '{"name":"d","imagePath":"d.png","SubTexture":' + deep_arrays(DEEP) + "}")


def dbdt(header, arrays):
    """Binary DragonBones data: "DBDT", version, the JSON header's length, the
    header, then the array block (static ints, static floats, key ints, key
    floats, key records, timeline headers; the header's "offset" names each
    by start and byte length)."""
    formats = ["<%dh", "<%df", "<%dh", "<%df", "<%dh", "<%dH"]
    block = b""
    offsets = []
    for fmt, values in zip(formats, arrays):
        packed = struct.pack(fmt % len(values), *values)
        offsets += [len(block), len(packed)]
        block += packed
    header = dict(header)
    header["offset"] = offsets
    text = compact(header).encode("utf-8")
    return b"DBDT" + struct.pack("<I", 1) + struct.pack("<i", len(text)) + text + block


def dragonbones_binary():
    target = "dragonbones_binary"
    plain = {"version": "5.5", "name": "b", "frameRate": 24, "armature": [{
        "name": "bin", "bone": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 12}],
        "slot": [{"name": "s", "parent": "arm"}],
        "skin": [{"slot": [{"name": "s", "display": [{"name": "body"}]}]}],
        "animation": [{"name": "still", "duration": 8, "offset": [0, 0, 0]}]}]}
    seed(target, "plain.dbbin", dbdt(plain, [[], [], [], [], [], []]))
    # A mesh: 4 vertices, 2 triangles, floats at 0, no weights; then a weighted
    # one over both bones. A bone timeline: one header, two key frames.
    static_ints = [4, 2, 0, -1, 0, 1, 2, 0, 2, 3,
                   4, 2, 0, 20, 0, 1, 2, 0, 2, 3,
                   2, 16, 0, 1, 1, 0, 1, 1, 2, 0, 1, 1, 1]
    static_floats = [-5, -5, 5, -5, 5, 5, -5, 5, 0, 0, 1, 0, 1, 1, 0, 1] + [0, 0, 1] * 6
    key_floats = [0, 0, 10, 5]
    key_records = [0, 0, 0, 0, 4, 0, 1, 0]
    timeline_headers = [100, 0, 2, 2, 0, 0, 4]
    meshes = dict(plain)
    meshes["armature"] = [{
        "name": "bin", "bone": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 12}],
        "slot": [{"name": "m", "parent": "root"}, {"name": "w", "parent": "arm"}],
        "skin": [{"slot": [{"name": "m", "display": [{"type": "mesh", "name": "body", "offset": 0}]},
                           {"name": "w", "display": [{"type": "mesh", "name": "blade", "offset": 10}]}]}],
        "animation": [{"name": "move", "duration": 8, "offset": [0, 0, 0], "bone": {"arm": [11, 0]}},
                      {"name": "still", "duration": 2, "offset": [0, 0, 0]}]}]
    seed(target, "mesh.dbbin", dbdt(meshes, [static_ints, static_floats, [], key_floats, key_records,
                                             timeline_headers]))
    deep = b'{"version":"5.5","name":"d","armature":' + deep_arrays(DEEP).encode() + b"}"
    crash(target, "deep-header.dbbin", b"DBDT" + struct.pack("<I", 1) + struct.pack("<i", len(deep)) + deep)


# ---------------------------------------------------------------------------
# Hot update


def manifest_value(version, assets, **extra):
    value = {"packageUrl": "http://127.0.0.1:8000/res/", "remoteManifestUrl": "http://127.0.0.1:8000/project.manifest",
             "remoteVersionUrl": "http://127.0.0.1:8000/version.manifest", "version": version, "engineVersion": "2.0"}
    value.update(extra)
    if assets is not None:
        value["assets"] = assets
    return value


def manifest():
    target = "manifest"
    assets = {"a.png": {"md5": "0123456789abcdef0123456789abcdef", "size": 10},
              "pack.zip": {"md5": "ffffffffffffffffffffffffffffffff", "compressed": True, "size": 2048},
              "dir/b.txt": {"md5": "y", "path": "dir/b2.txt"}}
    seed(target, "project.manifest", compact(manifest_value("1.2.4", assets, searchPaths=["res", "dir/sub"],
                                                            groupVersions={"1": "1.2.0", "2": "1.2.4"})))
    seed(target, "version.manifest", compact(manifest_value("1.10", None)))
    seed(target, "unsafe_path.manifest", compact(manifest_value("2", {"x": {"md5": "a", "path": "../x"}},
                                                                searchPaths=["/abs"])))
    seed(target, "odd_types.manifest", compact(manifest_value(3, {"k": {"md5": 1, "size": "big",
                                                                        "compressed": "yes"}},
                                                              groupVersions=[1], searchPaths="res")))
    crash(target, "deep-arrays.manifest", '{"version":"1","assets":' + deep_arrays(DEEP) + "}")


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = compression
            archive.writestr(info, data)
    return out.getvalue()


def update_zip():
    target = "update_zip"
    seed(target, "deflated.zip", zip_bytes([("res/", b""), ("res/a.txt", b"hello " * 20),
                                            ("project.manifest", b'{"version":"1"}')]))
    seed(target, "stored.zip", zip_bytes([("b.bin", bytes(range(64))), ("c/d/e.txt", b"x")], zipfile.ZIP_STORED))
    seed(target, "escape.zip", zip_bytes([("ok.txt", b"1"), ("../evil.txt", b"2")], zipfile.ZIP_STORED))
    seed(target, "empty.zip", zip_bytes([]))
    # bzip2 entries (method 12), which the zip library opens raw.
    seed(target, "bzip2.zip", zip_bytes([("res/a.txt", b"hello " * 20), ("b.txt", b"bz")], zipfile.ZIP_BZIP2))
    # An entry name of exactly 512 bytes: it fills the reader's name buffer.
    crash(target, "entry-name-512.zip", zip_bytes([("n" * 512, b"x")], zipfile.ZIP_STORED))
    # Sizes, offsets and the disk in zip64 fields: as "zip -fz" writes them,
    # and every field a zip64 field may hold, placed first.
    Entry = make_archives.Entry
    seed(target, "zip64.zip", make_archives.zip64_archive([
        Entry("res/"), Entry("res/a.txt", b"hello " * 20, zipfile.ZIP_DEFLATED),
        Entry("project.manifest", b'{"version":"1"}')]))
    seed(target, "zip64-fields.zip", make_archives.zip64_archive([
        Entry("b.bin", bytes(range(64)), central=("usize", "csize"), first=True),
        Entry("c/d.txt", b"x" * 40, zipfile.ZIP_DEFLATED, central=("usize", "csize", "offset", "disk"), first=True),
    ], zip64_end=False))


def zip_entry():
    # The names the target reads, compressed with bzip2 (method 12).
    seed("zip_entry", "bzip2.zip", zip_bytes([("a.txt", b"hello " * 20), ("dir/b.png", b"\x89PNG")],
                                             zipfile.ZIP_BZIP2))
    # The same names with their sizes, offsets and disk in zip64 fields.
    Entry = make_archives.Entry
    seed("zip_entry", "zip64.zip", make_archives.zip64_archive([
        Entry("a.txt", b"hello " * 20, zipfile.ZIP_DEFLATED),
        Entry("dir/b.png", b"\x89PNG", central=("usize", "csize", "offset"), first=True),
        Entry("a", b"a" * 30, zipfile.ZIP_DEFLATED, central=("offset", "disk"), local64=False)]))


# ---------------------------------------------------------------------------
# Socket.IO, URI, HTTP


def socketio():
    packets = {
        "v09_event.txt": '5:1+:/chat:{"name":"news","args":[{"a":1},"two",3]}',
        "v09_message.txt": "3:::hello",
        "v09_json.txt": '4::/chat:{"k":[1,2]}',
        "v09_connect.txt": "1::/chat",
        "v09_control.txt": "2::",
        "v09_error.txt": "7:::1+0",
        "v09_ack.txt": '6:::4+["A","B"]',
        "v10_event.txt": '42["news",{"hello":"world"},1.5e3]',
        "v10_event_ns.txt": '42/chat,7["msg","hi"]',
        "v10_connect.txt": "40/chat",
        "v10_disconnect.txt": "41/chat",
        "v10_error.txt": '44/chat,"not allowed"',
        "v10_ping.txt": "2probe",
        "v10_pong.txt": "3",
        "v10_noop.txt": "6",
        "v10_open.txt": '0{"sid":"x"}',
    }
    for name, text in packets.items():
        seed("socketio_packet", name, text)
    crash("socketio_packet", "deep-v09-event.txt", '5:::{"name":"e","args":' + deep_arrays(DEEP) + "}")
    crash("socketio_packet", "deep-v10-event.txt", '42["e",' + deep_arrays(DEEP) + "]")

    opened = '0{"sid":"abc123","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":60000}'
    answers = {
        "v09.txt": "4d5f7c:25:60:websocket,xhr-polling",
        "v09_fraction.txt": "s1d:12.5:20:websocket",
        "v10.txt": opened,
        "v10_prefixed.txt": "%d:%s2:40" % (len(opened), opened),
        "v10_binary_prefix.txt": b"\x00\x09\x07\xff" + opened.encode(),
        "v10_pending.txt": "%d:%s7:42[\"a\"]" % (len(opened), opened),
    }
    for name, text in answers.items():
        seed("socketio_handshake", name, text)
    crash("socketio_handshake", "deep-open.txt", '0{"sid":"a","pingInterval":' + deep_arrays(DEEP) + "}")


def uri():
    texts = ["http://user:pass@example.test:8080/p/a/t/h?query=1&b=2#frag", "https://[::1]:443/", "ws://127.0.0.1/socket",
             "wss://host/?a=&=b&c==d", "host:8080", "file:///tmp/x", "HTTP://EXAMPLE.test", "http://h:65536/",
             "http://@/", "//host/path", "http://[fe80::1%25eth0]:1/", "mailto:someone@example.test"]
    for i, text in enumerate(texts):
        seed("uri", "%02d.txt" % i, text)


def http_header():
    responses = {
        "ok.txt": "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 12\r\n\r",
        "redirect.txt": "HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\nSet-Cookie: a=b; Path=/\r\n",
        "h2.txt": "HTTP/2 404\r\nserver:  nginx  \r\nX-Empty:\r\n",
        "h3.txt": "HTTP/3 503 Service Unavailable\nRetry-After: 120",
        "odd.txt": "HTTP/1.1 99999999999 x\n: novalue\nName Without Colon\nA:\tb\t\r\nHTTP/1.1\n",
    }
    for name, text in responses.items():
        seed("http_header", name, text)


# ---------------------------------------------------------------------------
# Audio


def tone_wav(rate, channels, width, seconds):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        frames = bytearray()
        for n in range(int(rate * seconds)):
            value = math.sin(2 * math.pi * 440 * n / rate)
            for _ in range(channels):
                if width == 1:
                    frames += struct.pack("<B", int(128 + 100 * value))
                else:
                    frames += struct.pack("<h", int(12000 * value))
        w.writeframes(bytes(frames))
    return out.getvalue()


def encoded_tones():
    """Tiny Ogg Vorbis and MP3 files made by the encoders, or {} without them."""
    tools = [shutil.which(t) for t in ("oggenc", "lame")]
    if not all(tools):
        return {}
    result = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, rate, channels in (("mono", 8000, 1), ("stereo", 11025, 2)):
            source = os.path.join(tmp, name + ".wav")
            with open(source, "wb") as out:
                out.write(tone_wav(rate, channels, 2, 0.1))
            ogg = os.path.join(tmp, name + ".ogg")
            mp3 = os.path.join(tmp, name + ".mp3")
            subprocess.run(["oggenc", "-Q", "-q", "-1", "-o", ogg, source], check=True)
            subprocess.run(["lame", "--quiet", "-b", "8", source, mp3], check=True)
            for path in (ogg, mp3):
                with open(path, "rb") as f:
                    result[os.path.basename(path)] = f.read()
    return result


def audio():
    encoded = encoded_tones()
    for name, data in encoded.items():
        seed("audio_decoder", name, data)
        seed("sound_file", name, data)
    seed("sound_file", "mono16.wav", tone_wav(8000, 1, 2, 0.05))
    seed("sound_file", "stereo8.wav", tone_wav(8000, 2, 1, 0.05))
    # An MPEG frame header behind an ID3v2 tag, and a bare "RIFF....WAVE".
    seed("sound_file", "id3_only.mp3", b"ID3\x04\x00\x00\x00\x00\x00\x0a" + b"\x00" * 10 + b"\xff\xfb\x90\x64" + b"\x00" * 60)
    seed("sound_file", "riff_only.wav", b"RIFF\x04\x00\x00\x00WAVE")


# ---------------------------------------------------------------------------
# Text


def layout_record(line_height=24.0, outline=0.0, space_x=0.0, width=120.0, height=60.0, anchor=(0.5, 0.5),
                  shadow=(0.0, 0.0), shadow_blur=-1, colors=((0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 255)),
                  wrap=1, bold=0, italic=0, underline=0, valign=0, halign=0, overflow=0, reserved=20):
    """The label's 60-byte layout record, little-endian, as scripts write it."""
    record = struct.pack("<9fi", line_height, outline, space_x, width, height, anchor[0], anchor[1],
                         shadow[0], shadow[1], shadow_blur)
    for color in colors:
        record += bytes(color)
    record += struct.pack("<4B3bB", wrap, bold, italic, underline, valign, halign, overflow, reserved)
    assert len(record) == 60
    return record


def label_layout():
    target = "label_layout"
    text = "Hello, world\nSecond line wraps here\r\u00c4\u00e9\u5b57\u20ac \U0001f600"
    seed(target, "plain.bin", layout_record() + text.encode())
    seed(target, "shrink.bin", layout_record(overflow=2, halign=1, valign=1, width=40, height=20) + text.encode())
    seed(target, "clamp_outline.bin", layout_record(overflow=1, outline=2.0, wrap=0, halign=2, valign=2) + b"abc def ghi")
    seed(target, "resize_bold.bin", layout_record(overflow=3, bold=1, italic=1, underline=1, shadow=(2, -2),
                                                  shadow_blur=3, space_x=1.5) + text.encode())
    seed(target, "bad_utf8.bin", layout_record(width=0, height=0, line_height=0) + b"\xff\xfe\xc3(\xe2\x82\n\xf0\x90")
    crash(target, "bold-2.bin", layout_record(bold=2) + b"bold")


def bdf_font(glyphs, pixel_size=16):
    """A BDF bitmap font (the text format FreeType reads): `glyphs` holds
    (code point, width, height, rows of hex)."""
    lines = ["STARTFONT 2.1", "FONT -fuzz-seed-medium-r-normal--%d-160-75-75-c-80-iso10646-1" % pixel_size,
             "SIZE %d 75 75" % pixel_size, "FONTBOUNDINGBOX 8 %d 0 -2" % pixel_size,
             "STARTPROPERTIES 4", "PIXEL_SIZE %d" % pixel_size, "FONT_ASCENT %d" % (pixel_size - 2),
             "FONT_DESCENT 2", 'CHARSET_REGISTRY "ISO10646"', "ENDPROPERTIES", "CHARS %d" % len(glyphs)]
    for code, width, height, rows in glyphs:
        lines += ["STARTCHAR U+%04X" % code, "ENCODING %d" % code, "SWIDTH 500 0", "DWIDTH %d 0" % max(width, 4),
                  "BBX %d %d 0 0" % (width, height), "BITMAP"] + rows + ["ENDCHAR"]
    lines.append("ENDFONT")
    return "\n".join(lines) + "\n"


def truetype_fonts():
    """Two tiny TrueType fonts made with fontTools, or {} without it."""
    try:
        from fontTools.fontBuilder import FontBuilder
        from fontTools.pens.ttGlyphPen import TTGlyphPen
    except ImportError:
        return {}

    def box(left, bottom, right, top):
        pen = TTGlyphPen(None)
        pen.moveTo((left, bottom))
        pen.lineTo((left, top))
        pen.lineTo((right, top))
        pen.lineTo((right, bottom))
        pen.closePath()
        return pen.glyph()

    result = {}
    for name, kerning in (("boxes.ttf", False), ("kerned.ttf", True)):
        order = [".notdef", "A", "g", "zero", "uni5B57"]
        builder = FontBuilder(1000, isTTF=True)
        builder.setupGlyphOrder(order)
        builder.setupCharacterMap({ord("A"): "A", ord("g"): "g", ord("0"): "zero", 0x5B57: "uni5B57"})
        builder.setupGlyf({".notdef": box(50, 0, 450, 700), "A": box(0, 0, 600, 700), "g": box(50, -200, 500, 500),
                           "zero": box(50, 0, 550, 700), "uni5B57": box(0, -100, 1000, 800)})
        builder.setupHorizontalMetrics({g: (600 if g != "uni5B57" else 1000, 0) for g in order})
        builder.setupHorizontalHeader(ascent=800, descent=-200)
        builder.setupNameTable({"familyName": "FuzzSeed", "styleName": "Regular"})
        builder.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
        builder.setupPost()
        if kerning:
            builder.addOpenTypeFeatures("feature kern { pos A g -80; } kern;")
        out = io.BytesIO()
        builder.save(out)
        result[name] = out.getvalue()
    return result


def strikes_font():
    """A font of embedded bitmap strikes only (no outlines), made by the
    generator of tests/fixtures/fonts/PixelTest.otb: A and g at 16 px, 1 bit
    a pixel, and at 23 px, 4 bits."""
    sys.dont_write_bytecode = True  # nothing left beside the fixtures
    sys.path.insert(0, os.path.join(HERE, "..", "fixtures", "fonts"))
    import make_pixel
    blank = ["........"]
    a = blank * 2 + ["..##....", ".#..#...", "#....#..", "######..", "#....#..", "#....#..",
                     "#....#..", "#....#..", "#....#..", "#....#.."] + blank * 4
    g = blank * 5 + [".####...", "#....#..", "#....#..", "#....#..", ".#####..", ".....#..",
                     ".....#..", "#....#..", ".####..."] + blank * 2
    levels = [row.replace("#", "c") for row in a]
    return make_pixel.font([(16, 1, {"A": a, "g": g}), (23, 4, {"A": levels, "g": g})], "FuzzSeed")


def font_load():
    target = "font_load"
    box_rows = ["FF", "81", "81", "81", "81", "81", "81", "FF"]
    seed(target, "bitmap.bdf", bdf_font([(ord("A"), 8, 8, box_rows), (ord("g"), 6, 8, ["FC"] * 8),
                                         (0x5B57, 8, 8, box_rows)]))
    seed(target, "strikes.otb", strikes_font())
    for name, data in truetype_fonts().items():
        seed(target, name, data)
    # A glyph 0 pixels wide and 8 rows high ("|" of the text drawn).
    crash(target, "zero-width-glyph.bdf", bdf_font([(ord("A"), 8, 8, box_rows), (ord("|"), 0, 8, [""] * 8)]))


# ---------------------------------------------------------------------------
# Effects


def effect_template():
    target = "effect_template"
    seed(target, "lights.txt",
         "precision highp float;\nuniform vec4 lightColor[LIGHTS];\nvoid main () {\n  vec4 c = vec4(0.0);\n"
         "  #pragma for i in range(0, LIGHTS)\n  c += lightColor[{i}] * float({i});\n  #pragma endFor\n"
         "  gl_FragColor = c;\n}\n")
    seed(target, "two_loops.txt",
         "#pragma for n in range(1, 4)\nattribute vec4 a_weight{n};\n#pragma endFor\n"
         "mediump vec2 uv;\n#pragma for k in range(-2, 2)\nfloat w{k}{k} = {k}.0;\n#pragma endFor\n")
    seed(target, "precision.txt", "precision mediump float;\nlowp vec4 a; highp float b;\nvarying mediump vec2 v;\n")
    seed(target, "broken.txt", "#pragma for i in range(5, 1)\nx{i}\n#pragma endFor\n#pragma for j in range(0,\n"
                               "#pragma for in range(0, 2)\ny\n#pragma endFor\n")
    # 4096 iterations of a body with 1,300 markers, each becoming a ten-digit
    # number: 3,961 bytes that unroll to 53 MB unless the cap counts the
    # substituted text.
    body = "{i}" * 1300
    template = "#pragma for i in range(1000000000, 1000004096)\n" + body + "\n#pragma endFor\n"
    crash(target, "huge-unroll.txt", template)


# ---------------------------------------------------------------------------
# Script shader sources


def shader_source():
    target = "shader_source"
    seed(target, "es100.txt",
         "// converted\n#version 100\nprecision mediump float;\nuniform lowp vec4 c;\n"
         "highp float f(mediump float x,lowp float y) { return x; }\nvoid main() { gl_FragColor = c; }\n")
    seed(target, "no_version.txt",
         "#ifdef GL_ES\nprecision highp float;\n#endif\n#define ONE 1.0\nlowp vec4 tint;\r\n"
         "varying\tmediump\tvec2 uv;\nvoid main() { gl_FragColor = tint * ONE; }")
    seed(target, "es300.txt", "/* header\n */ #version 300 es\nprecision mediump float;\nout lowp vec4 o;\n")
    seed(target, "defined_away.txt", "#ifndef GL_ES\n#define lowp\n#  define\tmediump\n#undef highp\n#endif\n"
                                     "#if defined( lowp ) || defined mediump\nuniform lowp vec4 c;\n#endif\n")
    # A precision statement written over lines took its line breaks away.
    crash(target, "precision-over-lines.txt", "precision\n\n highp;\nprecision\r\nlowp float;\n")
    seed(target, "comments.txt", "/* #version 100\n// lowp */\n  #  version\t100 // es\nhighp\n/* open")


# ---------------------------------------------------------------------------
# PVR texture containers (the other image seeds are the image fixtures)


def pvr_chain(width, height, pixel_bytes):
    """A full mipmap chain down to 1x1, each level width x height x
    pixel_bytes bytes, level k filled with 0x11 * (k + 1); and its count."""
    out, levels = b"", 0
    while True:
        levels += 1
        out += bytes([0x11 * levels]) * (width * height * pixel_bytes)
        if width == 1 and height == 1:
            return out, levels
        width, height = max(width // 2, 1), max(height // 2, 1)


def pvr_v3(width, height, letters, bits, pixel_bytes, orientation):
    chain, levels = pvr_chain(width, height, pixel_bytes)
    fmt = letters.ljust(4, b"\0") + bytes(bits).ljust(4, b"\0")
    # The texture tool's orientation block: "PVR" 3, key 3, three bytes.
    metadata = b"PVR\x03" + struct.pack("<II", 3, 3) + bytes(3) if orientation else b""
    header = b"PVR\x03" + struct.pack("<I", 0) + fmt + struct.pack("<8I", 0, 0, height, width, 1, 1, 1, levels)
    return header + struct.pack("<I", len(metadata)) + metadata + chain


def pvr_v2(width, height, pixel_type, bpp, masks):
    chain, levels = pvr_chain(width, height, bpp // 8)
    flags = pixel_type | 0x100 | (0x8000 if masks[3] else 0)
    return struct.pack("<13I", 52, height, width, levels - 1, flags, len(chain), bpp, *masks, 0x21525650, 1) + chain


def image():
    # Full mipmap chains of sides that differ, whose levels end in 2x1 and
    # 1x1 (or 1x2 and 1x1) of exactly their pixels.
    target = "image"
    seed(target, "rgba8888_16x8_mips.pvr", pvr_v3(16, 8, b"rgba", [8, 8, 8, 8], 4, True))
    seed(target, "l8_4x16_mips.pvr", pvr_v3(4, 16, b"l", [8], 1, False))
    seed(target, "rgba4444_16x4_mips_v2.pvr", pvr_v2(16, 4, 0x10, 16, (0xF000, 0x0F00, 0x00F0, 0x000F)))


GENERATORS = {
    "image": image,
    "dragonbones_json": dragonbones_json,
    "dragonbones_atlas": dragonbones_atlas,
    "dragonbones_binary": dragonbones_binary,
    "manifest": manifest,
    "update_zip": update_zip,
    "zip_entry": zip_entry,
    "socketio": socketio,
    "uri": uri,
    "http_header": http_header,
    "audio": audio,
    "label_layout": label_layout,
    "font_load": font_load,
    "effect_template": effect_template,
    "shader_source": shader_source,
}


def main(names):
    for name in names or GENERATORS:
        if name not in GENERATORS:
            sys.exit("unknown generator %s; there are: %s" % (name, " ".join(GENERATORS)))
        GENERATORS[name]()


if __name__ == "__main__":
    main(sys.argv[1:])
