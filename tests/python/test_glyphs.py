"""The viewer's glyph ranges, read back by a protocol buffer reader of the test's own and held against
FreeType's own rendering of the same glyphs at 24 px."""

import math

import pytest

freetype = pytest.importorskip("freetype")
np = pytest.importorskip("numpy")

from qorvel.view import glyphs  # noqa: E402

if glyphs.font_file("DejaVuSans.ttf") is None:
    pytest.skip("the DejaVu fonts (Debian's fonts-dejavu-core) are not installed", allow_module_level=True)

BORDER = 3
EDGE = 255 - 255 * 0.25  # the byte on the outline


# A reader of the protocol buffer wire format, written apart from the module's encoder.
def read_varint(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def read_fields(data):
    """{field number: [values]}: varints as numbers, length-delimited fields as bytes."""
    fields, at = {}, 0
    while at < len(data):
        key, at = read_varint(data, at)
        number, wire_type = key >> 3, key & 7
        if wire_type == 0:
            value, at = read_varint(data, at)
        elif wire_type == 2:
            length, at = read_varint(data, at)
            value, at = bytes(data[at:at + length]), at + length
            assert at <= len(data), "a length runs past the message"
        else:
            raise AssertionError(f"unexpected wire type {wire_type} of field {number}")
        fields.setdefault(number, []).append(value)
    return fields


def signed(zigzag):
    return (zigzag >> 1) ^ -(zigzag & 1)


def decode(data):
    """The one font stack of an encoded range: its name, range and glyphs by code point."""
    stacks = read_fields(data)[1]
    assert len(stacks) == 1
    stack = read_fields(stacks[0])
    decoded = {}
    for encoded in stack.get(3, []):
        fields = read_fields(encoded)
        assert all(len(fields[number]) == 1 for number in (1, 3, 4, 5, 6, 7))
        decoded[fields[1][0]] = {
            "bitmap": fields.get(2, [None])[0], "width": fields[3][0], "height": fields[4][0],
            "left": signed(fields[5][0]), "top": signed(fields[6][0]), "advance": fields[7][0]}
    return stack[1][0].decode(), stack[2][0].decode(), decoded


@pytest.fixture(scope="module", autouse=True)
def own_cache(tmp_path_factory):
    """Each module run starts cold, with a disk cache of its own."""
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("XDG_CACHE_HOME", str(tmp_path_factory.mktemp("cache")))
        glyphs._cached_range.cache_clear()
        yield
        glyphs._cached_range.cache_clear()


@pytest.fixture(scope="module")
def latin():
    return decode(glyphs.glyph_range("DejaVu Sans", 0))


def freetype_render(stack, char):
    """FreeType's own 24 px rendering of the character, with its left and top bearings and the ascender."""
    face = freetype.Face(str(glyphs.font_file(glyphs.FONT_STACKS[stack])))
    face.set_pixel_sizes(0, 24)
    face.load_char(char, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_HINTING)
    bitmap = face.glyph.bitmap
    coverage = np.array(bitmap.buffer, dtype=np.uint8).reshape(bitmap.rows, bitmap.pitch)[:, :bitmap.width]
    ascender = math.ceil(face.ascender * 24 / face.units_per_EM)
    return coverage, face.glyph.bitmap_left, face.glyph.bitmap_top, ascender


def test_every_served_stack_has_its_own_file():
    files = {stack: glyphs.font_file(name) for stack, name in glyphs.FONT_STACKS.items()}
    assert all(path is not None and path.is_file() for path in files.values()), files
    assert len(set(files.values())) == len(files)


def test_the_range_names_its_stack_and_code_points(latin):
    name, range_, decoded = latin
    assert (name, range_) == ("DejaVu Sans", "0-255")
    assert {ord(c) for c in "AZaz09.,;:()-°éÅß"} <= decoded.keys()
    assert all(0 <= codepoint <= 255 for codepoint in decoded)


def test_every_bitmap_holds_the_glyph_and_its_border(latin):
    _, _, decoded = latin
    drawn = [glyph for glyph in decoded.values() if glyph["bitmap"] is not None]
    assert len(drawn) > 150
    for glyph in drawn:
        assert len(glyph["bitmap"]) == (glyph["width"] + 2 * BORDER) * (glyph["height"] + 2 * BORDER)


def test_letter_a_has_the_metrics_of_24_px(latin):
    a = latin[2][ord("A")]
    assert 14 <= a["width"] <= 19 and 16 <= a["height"] <= 19 and 15 <= a["advance"] <= 18
    assert -1 <= a["left"] <= 1
    # Its top is the cap height less the ascender, both about 18 and 23 px for this font.
    assert -7 <= a["top"] <= -3


def test_space_has_an_advance_and_no_bitmap(latin):
    space = latin[2][ord(" ")]
    assert space["bitmap"] is None and space["width"] == space["height"] == 0
    assert 6 <= space["advance"] <= 9


# Characters with a hole, descenders (j's left bearing is negative), an accent, a dot; in two weights.
@pytest.mark.parametrize("stack, char", [
    ("DejaVu Sans", "A"), ("DejaVu Sans", "g"), ("DejaVu Sans", "j"), ("DejaVu Sans", "é"), ("DejaVu Sans", "."),
    ("DejaVu Sans", "8"), ("DejaVu Sans Bold", "W"), ("DejaVu Sans Oblique", "Q")])
def test_inside_is_high_and_outside_low_where_freetype_draws_the_glyph(stack, char):
    glyph = decode(glyphs.glyph_range(stack, 0))[2][ord(char)]
    field = np.frombuffer(glyph["bitmap"], dtype=np.uint8).reshape(glyph["height"] + 2 * BORDER,
                                                                     glyph["width"] + 2 * BORDER)
    coverage, bitmap_left, bitmap_top, ascender = freetype_render(stack, char)
    # FreeType's pixels laid where the field says the glyph is: left from the pen, top down from the ascender.
    drawn = np.zeros(field.shape, dtype=np.uint8)
    row0 = (glyph["top"] + ascender) - bitmap_top + BORDER
    column0 = bitmap_left - glyph["left"] + BORDER
    assert row0 >= 0 and column0 >= 0
    drawn[row0:row0 + coverage.shape[0], column0:column0 + coverage.shape[1]] = coverage

    solid, empty = drawn == 255, drawn == 0
    assert solid.any() and (field[solid] > EDGE).all()
    assert (field[empty] < EDGE).all()
    # The outline lies between: the field and FreeType's half coverage agree nearly everywhere.
    agree = (field > EDGE) == (drawn >= 128)
    assert agree.mean() > 0.97
    # The border is outside, and the corners farther out than the middle of the edges.
    frame = np.concatenate([field[0], field[-1], field[:, 0], field[:, -1]])
    assert (frame < EDGE).all()
    assert field[0, 0] < 128


def test_negative_bearings_read_back():
    glyph = decode(glyphs.glyph_range("DejaVu Sans", 0))[2][ord("j")]
    assert glyph["left"] < 0


def test_a_range_the_font_lacks_is_a_small_valid_message():
    data = glyphs.glyph_range("DejaVu Sans", 0xD800)  # surrogates: no font has glyphs there
    assert decode(data) == ("DejaVu Sans", "55296-55551", {})
    assert len(data) < 64


@pytest.mark.parametrize("fontstack, served", [
    ("DejaVu Sans Bold", "DejaVu Sans Bold"),
    ("Open Sans Regular,DejaVu Sans Bold,DejaVu Sans", "DejaVu Sans Bold"),
    ("DejaVu Sans Oblique, Arial Unicode MS Regular", "DejaVu Sans Oblique")])
def test_a_stack_is_served_by_its_first_font_we_know(fontstack, served):
    name, _, decoded = decode(glyphs.glyph_range(fontstack, 0))
    assert name == served
    assert glyphs.glyph_range(fontstack, 0) == glyphs.glyph_range(served, 0)
    assert ord("A") in decoded


@pytest.mark.parametrize("fontstack, start, error, named", [
    ("Comic Sans MS", 0, glyphs.UnknownFontStackError, "Comic Sans MS"),
    ("Open Sans,Noto Sans", 0, glyphs.UnknownFontStackError, "Open Sans,Noto Sans"),
    ("", 0, glyphs.UnknownFontStackError, "''"),
    ("DejaVu Sans", 100, glyphs.BadRangeError, "100"),
    ("DejaVu Sans", -256, glyphs.BadRangeError, "-256"),
    ("DejaVu Sans", 65536, glyphs.BadRangeError, "65536"),
    ("DejaVu Sans", "0", glyphs.BadRangeError, "'0'")])
def test_an_unknown_stack_or_bad_start_is_refused_by_name(fontstack, start, error, named):
    with pytest.raises(error) as raised:
        glyphs.glyph_range(fontstack, start)
    assert isinstance(raised.value, glyphs.GlyphError) and isinstance(raised.value, ValueError)
    assert named in str(raised.value)


def test_a_range_made_once_is_read_from_the_disk_cache_after(monkeypatch):
    first = glyphs.glyph_range("DejaVu Sans Condensed", 256)
    glyphs._cached_range.cache_clear()

    def refuse(*args):
        raise AssertionError("the range was made again")

    monkeypatch.setattr(glyphs, "render_range", refuse)
    assert glyphs.glyph_range("DejaVu Sans Condensed", 256) == first
    assert decode(first)[1] == "256-511"
