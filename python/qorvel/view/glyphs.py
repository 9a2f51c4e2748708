"""The viewer's glyph ranges: signed distance fields of a font's glyphs, 256 code points at a time, in the
protocol buffer a MapLibre style's `glyphs` URL answers with (`/glyphs/{fontstack}/{range}.pbf`).

They are drawn here from DejaVu, a free font that Debian ships, so that the viewer needs nothing from outside
the machine. Each glyph is rendered by FreeType at four times the map's 24 px, the exact Euclidean distance
to its outline is measured at that resolution, and each 24 px pixel takes the mean of the four fine pixels
about its centre.

Wire format (proto2):
    glyphs    { repeated fontstack stacks = 1; }
    fontstack { required string name = 1; required string range = 2; repeated glyph glyphs = 3; }
    glyph     { required uint32 id = 1; optional bytes bitmap = 2; required uint32 width = 3;
                required uint32 height = 4; required sint32 left = 5; required sint32 top = 6;
                required uint32 advance = 7; }
A glyph's bitmap is (width + 6) x (height + 6) bytes, rows from the top: the glyph's box with a 3 px border.
Each byte is 255 - 255 * (d / 8 + 0.25), clipped to 0..255, where d is the signed distance in 24 px pixels
from the pixel's centre to the outline, negative inside: about 191 on the outline, rising inside, falling
to 0 six pixels out. `left` is the bearing from the pen to the box's left edge; `top` is the box's top
above the baseline less the font's ascender at 24 px (rounded up to a whole pixel: 23 px for DejaVu Sans),
so that a glyph's top counts down from the top of the line as the renderer's layout expects of server glyphs.
"""

from __future__ import annotations

import contextlib
import ctypes
import functools
import hashlib
import math
import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

import numpy as np
from numpy.typing import NDArray

# Bumped whenever the bytes a range encodes to change, so that a disk cache of an older version is not read.
MODULE_VERSION = 1

FONT_SIZE_PX = 24
BORDER_PX = 3
SDF_RADIUS_PX = 8
SDF_CUTOFF = 0.25
OVERSAMPLING = 4
RANGE_SIZE = 256
LAST_RANGE_START = 65280

# The font stacks served, each with the file it is drawn from.
FONT_STACKS: dict[str, str] = {
    "DejaVu Sans": "DejaVuSans.ttf",
    "DejaVu Sans Bold": "DejaVuSans-Bold.ttf",
    "DejaVu Sans Oblique": "DejaVuSans-Oblique.ttf",
    "DejaVu Sans Bold Oblique": "DejaVuSans-BoldOblique.ttf",
    "DejaVu Sans Condensed": "DejaVuSansCondensed.ttf",
    "DejaVu Sans Condensed Bold": "DejaVuSansCondensed-Bold.ttf",
    "DejaVu Sans Condensed Oblique": "DejaVuSansCondensed-Oblique.ttf",
}

# Where the font files are looked for, Debian's own folder first; the broad folders are searched below them.
FONT_FOLDERS = (
    Path("/usr/share/fonts/truetype/dejavu"),
    Path("/usr/share/fonts/truetype"),
    Path("/usr/share/fonts"),
    Path("/usr/local/share/fonts"),
    Path(os.path.expanduser("~/.local/share/fonts")),
    Path(os.path.expanduser("~/.fonts")),
)

# A range is asked for on every page load and for every label's script: a few dozen of them cover any chart.
_MEMORY_CACHE_RANGES = 64


class GlyphError(ValueError):
    """A glyph range that cannot be given; the message names what was asked and what was wrong."""


class UnknownFontStackError(GlyphError):
    """No font of the asked stack is one we serve, or its file is not on this machine (a server's 404)."""


class BadRangeError(GlyphError):
    """The range's first code point is not a multiple of 256 within 0..65280 (a server's 400)."""


def glyph_range(fontstack: str, start: int) -> bytes:
    """The encoded glyph range of code points start..start+255 in the first font of `fontstack` (names joined
    by commas, as the renderer asks) that we serve and find. Code points the font lacks are left out.
    Raises BadRangeError for a bad start and UnknownFontStackError when no font of the stack can be served."""
    check_range_start(start)
    name, path = served_font(fontstack)
    return _cached_range(name, str(path), path.stat().st_mtime_ns, start)


def check_range_start(start: int) -> None:
    """Raises BadRangeError unless start begins one of the 256 ranges of the basic multilingual plane."""
    if isinstance(start, bool) or not isinstance(start, int):
        raise BadRangeError(f"glyph range start {start!r} is not a whole number")
    if start < 0 or start > LAST_RANGE_START or start % RANGE_SIZE != 0:
        raise BadRangeError(f"glyph range start {start} is not a multiple of {RANGE_SIZE} "
                            f"from 0 to {LAST_RANGE_START}")


def range_name(start: int) -> str:
    """The range as the URL and the encoded stack name it: "0-255"."""
    return f"{start}-{start + RANGE_SIZE - 1}"


def served_font(fontstack: str) -> tuple[str, Path]:
    """The first font of the comma-joined stack that we serve and whose file is found, with that file."""
    names = [name.strip() for name in fontstack.split(",") if name.strip()]
    missing_files = []
    for name in names:
        if name not in FONT_STACKS:
            continue
        path = font_file(FONT_STACKS[name])
        if path is not None:
            return name, path
        missing_files.append(f"{name} ({FONT_STACKS[name]})")
    if missing_files:
        raise UnknownFontStackError(f"font stack {fontstack!r}: the file of {', '.join(missing_files)} is in none "
                                    f"of {', '.join(str(folder) for folder in FONT_FOLDERS)} nor known to fontconfig")
    raise UnknownFontStackError(f"font stack {fontstack!r} names no font we serve "
                                f"(we serve {', '.join(sorted(FONT_STACKS))})")


@functools.lru_cache(maxsize=None)
def font_file(file_name: str) -> Path | None:
    """The font file of that name in the standard font folders (each folder itself, then below it), else among
    the fonts fontconfig knows, if it is installed; None when it is nowhere."""
    for folder in FONT_FOLDERS:
        candidate = folder / file_name
        if candidate.is_file():
            return candidate
    for folder in FONT_FOLDERS:
        if folder.is_dir():
            found = next((path for path in sorted(folder.rglob(file_name)) if path.is_file()), None)
            if found is not None:
                return found
    return _fontconfig_file(file_name)


def _fontconfig_file(file_name: str) -> Path | None:
    """The file of that name among the fonts fontconfig knows (fc-list), when fontconfig is installed."""
    fc_list = shutil.which("fc-list")
    if fc_list is None:
        return None
    try:
        answer = subprocess.run([fc_list, "--format=%{file}\\n"], capture_output=True, text=True, timeout=20,
                                check=False)
    except (OSError, subprocess.SubprocessError):
        return None
    known = (Path(line.strip()) for line in answer.stdout.splitlines() if line.strip())
    return next((path for path in sorted(known) if path.name == file_name and path.is_file()), None)


@functools.lru_cache(maxsize=_MEMORY_CACHE_RANGES)
def _cached_range(name: str, path: str, mtime_ns: int, start: int) -> bytes:
    """The encoded range, from the disk cache when it holds this file's version, else made and kept there."""
    cached = _disk_cache_path(name, path, mtime_ns, start)
    if cached is not None and cached.is_file():
        try:
            return cached.read_bytes()
        except OSError:
            pass  # made again below
    encoded = encode_range(name, start, render_range(Path(path), start))
    if cached is not None:
        _write_disk_cache(cached, encoded)
    return encoded


def _disk_cache_path(name: str, path: str, mtime_ns: int, start: int) -> Path | None:
    """Where the range is kept between runs: $XDG_CACHE_HOME/qorvel/glyphs (~/.cache by default), keyed by the
    font file, its modification time and this module's version; None when there is no home to keep it in."""
    home = os.path.expanduser("~")
    root = os.environ.get("XDG_CACHE_HOME") or (os.path.join(home, ".cache") if os.path.isdir(home) else "")
    if not root:
        return None
    key = hashlib.sha256(f"{MODULE_VERSION}\0{path}\0{mtime_ns}\0{name}".encode()).hexdigest()[:32]
    return Path(root) / "qorvel" / "glyphs" / key / f"{range_name(start)}.pbf"


def _write_disk_cache(target: Path, encoded: bytes) -> None:
    """Keeps the range whole or not at all (written beside the target, then renamed over it). The disk cache
    only saves time: a folder that cannot be written leaves the range served from memory."""
    try:
        target.parent.mkdir(parents=True, exist_ok=True)
        handle, part = tempfile.mkstemp(dir=target.parent, prefix=".", suffix=".part")
    except OSError:
        return
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(encoded)
        os.replace(part, target)
    except OSError:
        with contextlib.suppress(OSError):
            os.unlink(part)


@dataclass(frozen=True)
class Glyph:
    """One code point's glyph at 24 px: its signed distance field (empty for a glyph that draws nothing) and
    the metrics the renderer lays text out with, in whole pixels."""
    codepoint: int
    sdf: bytes
    width: int
    height: int
    left: int
    top: int
    advance: int


def render_range(font_path: Path, start: int) -> list[Glyph]:
    """Every glyph the font has among code points start..start+255, in code point order."""
    import freetype  # only the viewer needs it: an optional dependency

    face = freetype.Face(str(font_path))
    face.set_pixel_sizes(0, FONT_SIZE_PX * OVERSAMPLING)
    ascender = math.ceil(face.ascender * FONT_SIZE_PX / face.units_per_EM)
    flags = freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP
    glyphs = []
    for codepoint in range(start, start + RANGE_SIZE):
        if face.get_char_index(codepoint) == 0:
            continue
        face.load_char(codepoint, flags)
        slot = face.glyph
        coverage = _coverage(slot.bitmap)
        advance = round(slot.advance.x / 64 / OVERSAMPLING)
        glyphs.append(glyph_from_coverage(codepoint, coverage, slot.bitmap_left, slot.bitmap_top, advance,
                                          ascender))
    return glyphs


def _coverage(bitmap: object) -> NDArray[np.uint8]:
    """FreeType's 8-bit bitmap as rows x columns of coverage (0 outside, 255 inside). The bytes are copied
    from FreeType's buffer at once: freetype-py's own `buffer` makes a Python list of them, byte by byte."""
    rows: int = getattr(bitmap, "rows")
    width: int = getattr(bitmap, "width")
    pitch: int = abs(getattr(bitmap, "pitch"))
    if rows == 0 or width == 0:
        return np.zeros((0, 0), dtype=np.uint8)
    raw = getattr(bitmap, "_FT_Bitmap", None)
    if raw is not None and raw.buffer:
        data = ctypes.string_at(raw.buffer, rows * pitch)
    else:
        data = bytes(getattr(bitmap, "buffer"))
    return np.frombuffer(data, dtype=np.uint8).reshape(rows, pitch)[:, :width]


def glyph_from_coverage(codepoint: int, coverage: NDArray[np.uint8], left_fine: int, top_fine: int,
                        advance: int, ascender: int) -> Glyph:
    """The 24 px glyph of a coverage rendered OVERSAMPLING times larger, whose top-left pixel lies left_fine
    fine pixels right of the pen and top_fine above the baseline."""
    if coverage.size == 0 or not coverage.any():
        return Glyph(codepoint, b"", 0, 0, 0, -ascender, advance)
    rows, columns = coverage.shape
    # The smallest box of whole 24 px pixels that holds the fine bitmap.
    left = math.floor(left_fine / OVERSAMPLING)
    right = math.ceil((left_fine + columns) / OVERSAMPLING)
    top = math.ceil(top_fine / OVERSAMPLING)
    bottom = math.floor((top_fine - rows) / OVERSAMPLING)
    width, height = right - left, top - bottom
    border = BORDER_PX * OVERSAMPLING
    canvas = np.zeros(((height + 2 * BORDER_PX) * OVERSAMPLING, (width + 2 * BORDER_PX) * OVERSAMPLING), dtype=bool)
    row0 = border + top * OVERSAMPLING - top_fine
    column0 = border + left_fine - left * OVERSAMPLING
    canvas[row0:row0 + rows, column0:column0 + columns] = coverage >= 128
    return Glyph(codepoint, sdf_bytes(pixel_distances(canvas)), width, height, left, top - ascender, advance)


def sdf_bytes(distance: NDArray[np.float64]) -> bytes:
    """The field's bytes, rows from the top: 255 - 255 * (d / radius + cutoff), clipped, d negative inside."""
    scaled = np.clip(distance / SDF_RADIUS_PX + SDF_CUTOFF, 0.0, 1.0)
    return np.rint(255.0 - 255.0 * scaled).astype(np.uint8).tobytes()


# The fine pixels whose centres lie nearest a 24 px pixel's centre, half a fine pixel across and down from it:
# the second and third of each OVERSAMPLING, along rows and along columns.
_CENTRE = slice(OVERSAMPLING // 2 - 1, OVERSAMPLING // 2 + 1)
# How far, in fine pixels, a distance can change a byte: farther out than 6 px every byte is 0 (farther in than
# 2 px, 255), and a centre's fine pixels lie within a fine pixel of it.
_REACH = round((1 - SDF_CUTOFF) * SDF_RADIUS_PX * OVERSAMPLING) + 2


def pixel_distances(inside: NDArray[np.bool_]) -> NDArray[np.float64]:
    """Each 24 px pixel centre's distance to the outline of a fine (OVERSAMPLING times finer) image, in 24 px
    pixels, negative inside: the mean of the signed distances of the four fine pixels around the centre. A fine
    pixel's distance is exact up to the reach that changes a byte, beyond it only known to be farther; the
    outline runs halfway between an inside fine pixel and an outside one."""
    rows, columns = inside.shape[0] // OVERSAMPLING, inside.shape[1] // OVERSAMPLING
    # Both distances at once: from outside pixels to the nearest inside one, and from inside to outside.
    distances = centre_distances(np.stack([inside, ~inside]), _REACH)
    inside_centres = inside.reshape(rows, OVERSAMPLING, columns, OVERSAMPLING)[:, _CENTRE, :, _CENTRE]
    signed = np.where(inside_centres, 0.5 - distances[1], distances[0] - 0.5)
    mean: NDArray[np.float64] = signed.mean(axis=(1, 3), dtype=np.float64) / OVERSAMPLING
    return mean


def centre_distances(targets: NDArray[np.bool_], reach: int) -> NDArray[np.float32]:
    """For each image of the stack (images x rows x columns, both multiples of OVERSAMPLING), the Euclidean
    distance of each fine pixel about a coarse pixel's centre (images x coarse rows x 2 x coarse columns x 2) to
    the nearest target pixel of its image (0 on one), exact up to reach and more than reach beyond it.
    Two passes: the distance along each column, then for each pixel the nearest of the columns within reach,
    each column's distance combined with the horizontal offset. Only the pixels asked for take the second,
    the costly one."""
    images, rows, columns = targets.shape
    far = np.float32(reach + 1)
    index = np.arange(rows, dtype=np.float32)[None, :, None]
    above = np.maximum.accumulate(np.where(targets, index, -np.inf).astype(np.float32), axis=1)
    below = np.minimum.accumulate(np.where(targets, index, np.inf).astype(np.float32)[:, ::-1], axis=1)[:, ::-1]
    vertical = np.minimum(np.minimum(index - above, below - index), far)
    centre_rows = vertical.reshape(images, rows // OVERSAMPLING, OVERSAMPLING, columns)[:, :, _CENTRE, :]
    # Columns beyond the image are as far as anything need be.
    padded = np.full(centre_rows.shape[:3] + (columns + 2 * reach,), far * far, dtype=np.float32)
    padded[..., reach:reach + columns] = centre_rows * centre_rows
    # For each centre column (in padded columns), every column within reach, and the squared offset to it.
    offsets = np.arange(-reach, reach + 1)
    centre_columns = np.arange(columns).reshape(-1, OVERSAMPLING)[:, _CENTRE].reshape(-1) + reach
    candidates = padded[..., centre_columns[:, None] + offsets[None, :]]
    best = (candidates + (offsets * offsets).astype(np.float32)).min(axis=-1)
    best = best.reshape(best.shape[:3] + (columns // OVERSAMPLING, 2))
    distances: NDArray[np.float32] = np.sqrt(best)
    return distances


def encode_range(name: str, start: int, glyphs: list[Glyph]) -> bytes:
    """The `glyphs` message of one font stack holding the range's glyphs."""
    stack = _string_field(1, name) + _string_field(2, range_name(start))
    stack += b"".join(_message_field(3, _encode_glyph(glyph)) for glyph in glyphs)
    return _message_field(1, stack)


def _encode_glyph(glyph: Glyph) -> bytes:
    encoded = _varint_field(1, glyph.codepoint)
    if glyph.sdf:
        encoded += _bytes_field(2, glyph.sdf)
    encoded += _varint_field(3, glyph.width) + _varint_field(4, glyph.height)
    encoded += _varint_field(5, _zigzag(glyph.left)) + _varint_field(6, _zigzag(glyph.top))
    return encoded + _varint_field(7, glyph.advance)


_WIRE_VARINT = 0
_WIRE_LENGTH_DELIMITED = 2


def _varint(value: int) -> bytes:
    """Base-128, least significant group first, the high bit of each byte saying that more follow."""
    if value < 0:
        raise GlyphError(f"cannot encode {value} as an unsigned varint")
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def _zigzag(value: int) -> int:
    """A sint32 as its unsigned varint: 0, -1, 1, -2 ... become 0, 1, 2, 3 ..."""
    return (value << 1) ^ (value >> 31)


def _key(field: int, wire_type: int) -> bytes:
    return _varint((field << 3) | wire_type)


def _varint_field(field: int, value: int) -> bytes:
    return _key(field, _WIRE_VARINT) + _varint(value)


def _bytes_field(field: int, data: bytes) -> bytes:
    return _key(field, _WIRE_LENGTH_DELIMITED) + _varint(len(data)) + data


def _string_field(field: int, text: str) -> bytes:
    return _bytes_field(field, text.encode("utf-8"))


def _message_field(field: int, encoded: bytes) -> bytes:
    return _bytes_field(field, encoded)
