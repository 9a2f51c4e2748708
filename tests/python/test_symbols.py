"""The viewer's sprite sheets: a picture for every icon category and marker name, at both pixel ratios."""

import io
import re
from pathlib import Path
from typing import Any

import pytest
from PIL import Image, ImageStat

import _qorvel_core
from qorvel.view import symbols
from qorvel.view.palette import DAY, NIGHT

PORTRAYAL = Path(__file__).resolve().parents[2] / "src" / "portrayal"


def sheet_image(palette, ratio):
    png, index = symbols.sprite_sheet(palette, ratio)
    return Image.open(io.BytesIO(png)).convert("RGBA"), index


def rgba_pixels(image):
    data = image.tobytes()
    return [tuple(data[offset:offset + 4]) for offset in range(0, len(data), 4)]


def marker_names_in_rules():
    """Every eight-character symbol name the area marker rules' sources write."""
    names = set()
    for source in ("AreaMarkerRules.cpp", "RestrictionMarkers.cpp", "SharedRules.cpp"):
        names.update(re.findall(r'"([A-Z0-9]{8})"', (PORTRAYAL / source).read_text()))
    return names


def test_a_known_table_row_comes_through():
    columns, rows = _qorvel_core.icon_rule_tables()["BOYLAT"]
    assert columns == ["BOYSHP", "CATLAM", "COLOUR", "COLPAT"]
    assert (["2", "", "3", ""], 3) in rows
    _, rdocal_rows = _qorvel_core.icon_rule_tables()["RDOCAL"]
    assert rdocal_rows[0] == (["1", "present"], 2)


def test_every_category_and_marker_has_a_sprite():
    _, index = symbols.sprite_sheet(DAY, 1)
    icons = symbols.icon_symbols()
    for acronym, (_, rows) in _qorvel_core.icon_rule_tables().items():
        for _, category in rows:
            if category >= 0:
                assert icons[(acronym, category)] in index, (acronym, category)
    assert set(icons.values()) <= set(index)
    assert symbols.default_icon() in index
    markers = symbols.marker_symbols()
    assert marker_names_in_rules() <= set(markers)
    assert all(markers[name] == name and name in index for name in markers)


def test_both_ratios_list_the_same_names_at_twice_the_size():
    sheet1, index1 = sheet_image(DAY, 1)
    sheet2, index2 = sheet_image(DAY, 2)
    assert index1.keys() == index2.keys()
    for name, place in index1.items():
        double = index2[name]
        assert (double["width"], double["height"]) == (2 * place["width"], 2 * place["height"]), name
        assert (place["pixelRatio"], double["pixelRatio"]) == (1, 2)
        assert place["x"] + place["width"] <= sheet1.width and place["y"] + place["height"] <= sheet1.height
        assert double["x"] + double["width"] <= sheet2.width and double["y"] + double["height"] <= sheet2.height


def test_the_night_sheet_is_darker_than_the_day_sheet():
    def seen(palette):
        """The sheet's mean luminance on the palette's own water, and its brightest ink."""
        image, _ = sheet_image(palette, 1)
        water = Image.new("RGBA", image.size, palette.deep)
        mean = ImageStat.Stat(Image.alpha_composite(water, image).convert("L")).mean[0]
        ink = sorted(pixel[0] for pixel, alpha in zip(rgba_pixels(image.convert("L").convert("RGBA")),
                                                      image.getchannel("A").tobytes()) if alpha == 255)
        return mean, ink[int(len(ink) * 0.99)]

    (night_mean, night_ink), (day_mean, day_ink) = seen(NIGHT), seen(DAY)
    assert night_mean < day_mean * 0.3
    assert night_ink < day_ink * 0.7


@pytest.mark.parametrize("acronym, category, colour, share", [
    ("BOYLAT", 3, (0xE0, 0x26, 0x2B), 0.5),  # BOYSHP 2, COLOUR 3: a red can
    ("BOYLAT", 4, (0x1D, 0x9A, 0x3C), 0.5),  # BOYSHP 2, COLOUR 4: a green can
    ("LIGHTS", 3, (0x1D, 0x9A, 0x3C), 0.5),  # a green light's flare
])
def test_a_known_case_shows_its_colour(acronym, category, colour, share):
    image, index = sheet_image(DAY, 2)
    place = index[symbols.icon_symbols()[(acronym, category)]]
    sprite = image.crop((place["x"], place["y"], place["x"] + place["width"], place["y"] + place["height"]))
    painted = [pixel[:3] for pixel in rgba_pixels(sprite) if pixel[3] == 255]
    near = [rgb for rgb in painted if sum(abs(a - b) for a, b in zip(rgb, colour)) < 60]
    assert len(near) > share * len(painted)


# The colours a flare may show, by COLOUR code.
FLARE_COLOURS = (3, 4, 6, 12)


def flare_colour_of(sprite, palette):
    """The COLOUR code whose palette colour the most of a picture's opaque pixels are near, 0 for none."""
    painted = [pixel[:3] for pixel in rgba_pixels(sprite) if pixel[3] == 255]
    counts = {code: sum(1 for rgb in painted if sum(abs(a - b) for a, b in zip(rgb, colour_rgb(palette, code))) < 60)
              for code in FLARE_COLOURS}
    best = max(counts, key=lambda code: counts[code])
    return best if counts[best] > 0 else 0


def colour_rgb(palette, code):
    value = palette.colours.get(code, palette.magenta).lstrip("#")
    return tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))


@pytest.fixture(scope="module")
def light_categories(tmp_path_factory, gdal_data):
    """The icon category the conversion gives each light of the lights cell, by its RCID."""
    from light_cells import CELL_NAME, lights_cell
    from qorvel.database import connect_spatial

    folder = tmp_path_factory.mktemp("lights")
    (folder / CELL_NAME).write_bytes(lights_cell())
    database = folder / "lights.sqlite"
    assert _qorvel_core.convert_charts(str(database), [str(folder / CELL_NAME)], gdal_data)["written"]
    connection = connect_spatial(str(database))
    try:
        return dict(connection.execute("SELECT RCID, CATEGORY FROM POINT_COMMON_ICON_10 WHERE OBJL = 75"))
    finally:
        connection.close()


@pytest.mark.parametrize("palette", [DAY, NIGHT], ids=["day", "night"])
def test_each_light_groups_flare_is_the_colour_of_its_light(light_categories, palette):
    from light_cells import light_cases

    image, index = sheet_image(palette, 2)
    meanings = {entry["category"]: entry for entry in _qorvel_core.light_categories()}
    found, expected = {}, {}
    for case in light_cases():
        category = light_categories[case.rcid]
        assert meanings[category]["group"] == case.group, (case, category)
        place = index[symbols.icon_symbols()[("LIGHTS", category)]]
        sprite = image.crop((place["x"], place["y"], place["x"] + place["width"], place["y"] + place["height"]))
        found[case.group, case.colour] = flare_colour_of(sprite, palette)
        expected[case.group, case.colour] = case.flare
    assert found == expected


def test_the_core_names_every_light_category_once_and_its_sector_arcs_take_the_flares_colour():
    from qorvel.view.style import light_sector_colours

    categories = _qorvel_core.light_categories()
    assert len({entry["category"] for entry in categories}) == len(categories)
    sectors = {str(entry["category"]): DAY.colours.get(entry["flare_colour"], DAY.magenta)
               for entry in categories if entry["group"] == "sector"}
    assert light_sector_colours(DAY) == sectors and len(sectors) == 4


def test_every_danger_category_the_core_names_has_a_picture_of_what_it_says():
    meanings = _qorvel_core.danger_category_meanings()
    assert set(meanings) == {"OBSTRN", "UWTROC", "WRECKS"}
    icons = symbols.icon_symbols()
    for acronym, categories in meanings.items():
        for category, meaning in categories.items():
            assert icons[(acronym, category)] != symbols.default_icon(), (acronym, category, meaning)
    # What the categories say is what is drawn: a rock always under water is no rock awash, and a wreck of
    # unknown depth is no mast.
    pictures = symbols.sprite_pictures()
    by_meaning = {(acronym, meaning): pictures[icons[(acronym, category)]]
                  for acronym, categories in meanings.items() for category, meaning in categories.items()}
    assert by_meaning["UWTROC", "always under water"] == symbols.Symbol("rock")
    assert by_meaning["WRECKS", "dangerous, depth unknown"].variant == "dangerous"
    assert by_meaning["WRECKS", "not dangerous, depth unknown"].variant == "not_dangerous"


# The picture of a few topmark and daymark categories the rules give after their first tables, by what the core
# says each stands for: a red triangle told by INFORM, a red or green mark of no told shape drawn as the lateral
# mark of its colour, a flag, a shape on a floating aid; a daymark of several solid shapes a square board.
MARK_PICTURES = [
    ("TOPMAR", 46, symbols.Symbol("topmark", 24, (symbols.RED,))),
    ("TOPMAR", 39, symbols.Symbol("topmark", 5, (symbols.RED,))),
    ("TOPMAR", 40, symbols.Symbol("topmark", 1, (symbols.GREEN,))),
    ("TOPMAR", 71, symbols.Symbol("topmark", 17, (symbols.BLACK,))),
    ("TOPMAR", 86, symbols.Symbol("topmark", 33, (symbols.BLACK,))),
    ("TOPMAR", 8, symbols.Symbol("topmark", 1, (symbols.BLACK,), variant="floating")),
    ("TOPMAR", 21, symbols.Symbol("topmark", 1, (symbols.BLACK,))),
    ("DAYMAR", 8, None),  # also a row of the first table, which draws it
    ("DAYMAR", 107, symbols.Symbol("daymark", 7)),
    ("DAYMAR", 114, symbols.Symbol("daymark", 20)),
    ("DAYMAR", 1, symbols.Symbol("daymark", 33)),
]


def test_each_topmark_and_daymark_category_is_drawn_as_what_the_core_says_it_stands_for():
    rows = _qorvel_core.mark_shape_categories()
    assert set(rows) == {"TOPMAR", "DAYMAR"}
    icons, pictures = symbols.icon_symbols(), symbols.sprite_pictures()
    for acronym, kind in (("TOPMAR", "topmark"), ("DAYMAR", "daymark")):
        first_table = {category for _, category in symbols.icon_rule_tables()[acronym][1]}
        firsts: dict[int, Any] = {}
        for row in rows[acronym]:
            firsts.setdefault(row["category"], row)
        for category, row in firsts.items():
            picture = pictures[icons[(acronym, category)]]
            assert picture.kind == kind, (acronym, category)
            if category in first_table:
                continue
            if 1 <= row["shape"] <= 33 and [r["category"] for r in rows[acronym]].count(category) == 1:
                assert picture.shape == row["shape"], (acronym, row, picture)
            if kind == "topmark":
                assert picture.colours == ((row["colour"] or symbols.BLACK),), (row, picture)
                assert (picture.variant == "floating") == row["on_floating_aid"], (row, picture)
    for acronym, category, expected in MARK_PICTURES:
        if expected is not None:
            assert pictures[icons[(acronym, category)]] == expected, (acronym, category)


def test_every_other_point_category_the_core_names_has_a_picture_of_what_it_says():
    meanings = _qorvel_core.other_point_category_meanings()
    assert {"BUISGL", "SILTNK", "MORFAC", "HRBFAC"} <= set(meanings)
    icons, pictures = symbols.icon_symbols(), symbols.sprite_pictures()
    by_meaning = {}
    for acronym, categories in meanings.items():
        for category, meaning in categories.items():
            assert icons[(acronym, category)] != symbols.default_icon(), (acronym, category, meaning)
            by_meaning[acronym, meaning] = pictures[icons[(acronym, category)]]
    # What a category says is what is drawn: a conspicuous church is no plain one, a water tower no silo.
    assert by_meaning["BUISGL", "conspicuous church"].variant == "church-conspicuous"
    assert by_meaning["SILTNK", "water tower"].variant == "water_tower"
    assert by_meaning["MORFAC", "mooring buoy, barrel"].shape == 6
    assert by_meaning["HRBFAC", "RoRo terminal"].variant == "roro"
