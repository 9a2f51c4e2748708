"""Writes small synthetic S-57 cells (ISO/IEC 8211, binary implementation).

They stand in for real cells where none are at hand: a depth area framed by four edges,
a land area, a buoy, a group of soundings and a coastline, near 42.35N 70.85W.
"""

from __future__ import annotations

import struct
import zlib
from collections.abc import Sequence
from pathlib import Path

FT = b"\x1e"
UT = b"\x1f"

# (tag, subfield labels, format controls) of the fields a cell uses.
FIELDS = [
    ("0001", "", ""),
    ("DSID", "RCNM!RCID!EXPP!INTU!DSNM!EDTN!UPDN!UADT!ISDT!STED!PRSP!PSDN!PRED!PROF!AGEN!COMT",
     "(b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A)"),
    ("DSSI", "DSTR!AALL!NALL!NOMR!NOCR!NOGR!NOLR!NOIN!NOCN!NOED!NOFA", "(3b11,8b14)"),
    ("DSPM", "RCNM!RCID!HDAT!VDAT!SDAT!CSCL!DUNI!HUNI!PUNI!COUN!COMF!SOMF!COMT", "(b11,b14,3b11,b14,4b11,2b14,A)"),
    ("VRID", "RCNM!RCID!RVER!RUIN", "(b11,b14,b12,b11)"),
    ("VRPT", "*NAME!ORNT!USAG!TOPI!MASK", "(B(40),4b11)"),
    ("SG2D", "*YCOO!XCOO", "(2b24)"),
    ("SG3D", "*YCOO!XCOO!VE3D", "(3b24)"),
    ("FRID", "RCNM!RCID!PRIM!GRUP!OBJL!RVER!RUIN", "(b11,b14,2b11,2b12,b11)"),
    ("FOID", "AGEN!FIDN!FIDS", "(b12,b14,b12)"),
    ("ATTF", "*ATTL!ATVL", "(b12,A)"),
    ("FSPT", "*NAME!ORNT!USAG!MASK", "(B(40),3b11)"),
]

COMF = 10_000_000
SOMF = 10


def _record(fields: list[tuple[str, bytes]], descriptive: bool) -> bytes:
    directory = b""
    area = b""
    for tag, data in fields:
        directory += tag.encode() + b"%05d%05d" % (len(data), len(area))
        area += data
    directory += FT
    start = 24 + len(directory)
    if descriptive:
        leader = b"%05d3LE1 09%05d ! 5504" % (start + len(area), start)
    else:
        leader = b"%05d D     %05d   5504" % (start + len(area), start)
    return leader + directory + area


def _descriptive_record(title: bytes = b"sample", declared: Sequence[tuple[str, str, str]] = FIELDS) -> bytes:
    """The record that declares the fields (a label starting with "*" repeats), under the file's title."""
    fields = [("0000", b"0000;&   " + title + FT)]
    for tag, labels, formats in declared:
        if not labels:
            fields.append((tag, b"0100;&   record id" + FT))
        else:
            controls = b"2600;&   " if labels.startswith("*") else b"1600;&   "
            fields.append((tag, controls + tag.encode() + UT + labels.encode() + UT + formats.encode() + FT))
    return _record(fields, descriptive=True)


def _text(value: str) -> bytes:
    return value.encode("ascii") + UT


def _name(rcnm: int, rcid: int) -> bytes:
    return struct.pack("<Bi", rcnm, rcid)


class CellWriter:
    """Builds a cell record by record; coordinates are given in degrees, depths in metres."""

    def __init__(self, name: str = "QV000001.000", scale: int = 22000, edition: str = "1", update: str = "0",
                 band: int = 2):
        self.records: list[bytes] = []
        self._add([
            ("DSID", struct.pack("<BIBB", 10, 1, 1, band) + _text(name) + _text(edition) + _text(update)
             + b"2026010120260101"
             + b"03.1" + struct.pack("<B", 1) + _text("") + _text("") + struct.pack("<BH", 1, 550) + _text("")),
            ("DSSI", struct.pack("<BBB8I", 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0)),
        ])
        self._add([("DSPM", struct.pack("<BIBBBIBBBBII", 20, 1, 2, 17, 23, scale, 1, 1, 1, 1, COMF, SOMF)
                    + _text(""))])

    def _add(self, fields: list[tuple[str, bytes]]) -> None:
        record_id = ("0001", struct.pack("<H", (len(self.records) + 1) & 0xFFFF) + FT)
        self.records.append(_record([record_id] + [(tag, data + FT) for tag, data in fields], descriptive=False))

    @staticmethod
    def _sg2d(points: list[tuple[float, float]]) -> bytes:
        return b"".join(struct.pack("<ii", round(lat * COMF), round(lon * COMF)) for lon, lat in points)

    def isolated_node(self, rcid: int, lon: float, lat: float) -> None:
        self._add([("VRID", struct.pack("<BiHB", 110, rcid, 1, 1)), ("SG2D", self._sg2d([(lon, lat)]))])

    def sounding_node(self, rcid: int, soundings: list[tuple[float, float, float]]) -> None:
        sg3d = b"".join(struct.pack("<iii", round(lat * COMF), round(lon * COMF), round(depth * SOMF))
                        for lon, lat, depth in soundings)
        self._add([("VRID", struct.pack("<BiHB", 110, rcid, 1, 1)), ("SG3D", sg3d)])

    def connected_node(self, rcid: int, lon: float, lat: float) -> None:
        self._add([("VRID", struct.pack("<BiHB", 120, rcid, 1, 1)), ("SG2D", self._sg2d([(lon, lat)]))])

    def edge(self, rcid: int, start: int, end: int, inner: Sequence[tuple[float, float]] = ()) -> None:
        vrpt = _name(120, start) + bytes([255, 255, 1, 255]) + _name(120, end) + bytes([255, 255, 2, 255])
        fields = [("VRID", struct.pack("<BiHB", 130, rcid, 1, 1)), ("VRPT", vrpt)]
        if inner:
            fields.append(("SG2D", self._sg2d(list(inner))))
        self._add(fields)

    def feature(self, rcid: int, prim: int, objl: int, attributes: dict[int, str],
                pointers: Sequence[tuple[int, ...]]) -> None:
        """pointers: (RCNM, RCID) or (RCNM, RCID, ORNT), ORNT 2 for an edge used in reverse."""
        fields = [("FRID", struct.pack("<BIBBHHB", 100, rcid, prim, 2, objl, 1, 1)),
                  ("FOID", struct.pack("<HIH", 550, rcid, 1))]
        if attributes:
            fields.append(("ATTF", b"".join(struct.pack("<H", code) + _text(value) for code, value in attributes.items())))
        if pointers:
            fields.append(("FSPT", b"".join(_name(rcnm, ref) + bytes([rest[0] if rest else 1, 1, 255])
                                            for rcnm, ref, *rest in pointers)))
        self._add(fields)

    def bytes(self) -> bytes:
        return _descriptive_record() + b"".join(self.records)


def sample_cell(name: str = "QV000001.000") -> bytes:
    """A small cell with one feature of several common classes."""
    cell = CellWriter(name)
    corners = [(-70.9, 42.3), (-70.8, 42.3), (-70.8, 42.4), (-70.9, 42.4)]
    for rcid, (lon, lat) in enumerate(corners, start=1):
        cell.connected_node(rcid, lon, lat)
    cell.edge(11, 1, 2, [(-70.85, 42.29)])
    cell.edge(12, 2, 3)
    cell.edge(13, 3, 4)
    cell.edge(14, 4, 1)
    cell.isolated_node(21, -70.85, 42.35)
    cell.sounding_node(22, [(-70.81, 42.31, 12.5), (-70.82, 42.32, 3.7), (-70.83, 42.33, 8.1)])
    cell.feature(101, 3, 42, {87: "0", 88: "10"}, [(130, 11), (130, 12), (130, 13), (130, 14)])  # DEPARE
    cell.feature(102, 3, 71, {116: "Sample Island"}, [(130, 11), (130, 12), (130, 13), (130, 14)])  # LNDARE
    cell.feature(103, 1, 17, {116: "Buoy A", 4: "2"}, [(110, 21)])  # BOYLAT
    cell.feature(104, 1, 129, {}, [(110, 22)])  # SOUNDG
    cell.feature(105, 2, 30, {}, [(130, 11)])  # COALNE
    return cell.bytes()


def write_sample_cells(folder: str | Path, count: int = 2) -> list[str]:
    """Writes `count` sample cells under distinct names; returns their paths."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for index in range(1, count + 1):
        name = f"QV{index:06d}.000"
        path = folder / name
        path.write_bytes(sample_cell(name))
        paths.append(str(path))
    return paths


def grid_cell(name: str = "QVGRID01.000", size: int = 100, sounding_groups: int = 50,
              soundings_per_group: int = 1000, edition: str = "1", update: str = "0") -> bytes:
    """A large cell: size x size depth areas on a grid of shared edges (every fifth one also
    a land area), and sounding_groups SOUNDG features of soundings_per_group soundings each;
    its data set identification says edition and update."""
    cell = CellWriter(name, edition=edition, update=update)
    step = 0.001
    west, south = -70.9, 42.3

    def node_id(column: int, row: int) -> int:
        return 1 + row * (size + 1) + column

    for row in range(size + 1):
        for column in range(size + 1):
            cell.connected_node(node_id(column, row), west + column * step, south + row * step)
    # Edges: horizontal ones first, then vertical ones, each between two neighbouring nodes.
    horizontal = {}
    vertical = {}
    rcid = 1
    for row in range(size + 1):
        for column in range(size):
            horizontal[column, row] = rcid
            cell.edge(rcid, node_id(column, row), node_id(column + 1, row))
            rcid += 1
    for row in range(size):
        for column in range(size + 1):
            vertical[column, row] = rcid
            cell.edge(rcid, node_id(column, row), node_id(column, row + 1))
            rcid += 1

    feature_id = 1
    for row in range(size):
        for column in range(size):
            # Counter-clockwise: bottom forward, right forward, top reversed, left reversed.
            ring = [(horizontal[column, row], 1), (vertical[column + 1, row], 1),
                    (horizontal[column, row + 1], 2), (vertical[column, row], 2)]
            pointers = [(130, edge, orientation) for edge, orientation in ring]
            cell.feature(feature_id, 3, 42, {87: str(column % 20), 88: str(column % 20 + 5)}, pointers)
            feature_id += 1
            if (row * size + column) % 5 == 0:
                cell.feature(feature_id, 3, 71, {116: f"Islet {row}-{column}"}, pointers)
                feature_id += 1

    node = 10_000_000
    for group in range(sounding_groups):
        soundings = [(west + (i % 100) * step * size / 100, south + (group * soundings_per_group + i) // 100 * step * 0.1,
                      (i % 300) / 10.0) for i in range(soundings_per_group)]
        cell.sounding_node(node, soundings)
        cell.feature(feature_id, 1, 129, {}, [(110, node)])
        node += 1
        feature_id += 1
    return cell.bytes()


def covered_square(cell: CellWriter, box: tuple[float, float, float, float], depths: tuple[str, str]) -> None:
    """The box (west, south, east, north) as the chart's coverage (M_COVR of CATCOV 1, feature 1) and one depth area
    (feature 2) of depths (DRVAL1, DRVAL2): its corners are nodes 1 to 4, its sides edges 11 to 14."""
    west, south, east, north = box
    for rcid, (lon, lat) in enumerate([(west, south), (east, south), (east, north), (west, north)], start=1):
        cell.connected_node(rcid, lon, lat)
    for rcid, (start, end) in enumerate([(1, 2), (2, 3), (3, 4), (4, 1)], start=11):
        cell.edge(rcid, start, end)
    square = [(130, 11), (130, 12), (130, 13), (130, 14)]
    cell.feature(1, 3, 302, {18: "1"}, square)  # M_COVR
    cell.feature(2, 3, 42, {87: depths[0], 88: depths[1]}, square)  # DEPARE


def chart_cell(name: str, scale: int, band: int, box: tuple[float, float, float, float], depths: tuple[str, str],
               soundings: Sequence[tuple[float, float, float, str]] = (), edition: str = "1",
               buoys: Sequence[tuple[float, float, str]] = (),
               wrecks: Sequence[tuple[float, float, str, str]] = ()) -> bytes:
    """A chart of one square: its coverage (M_COVR of CATCOV 1) and one depth area over the box (west, south,
    east, north), with soundings (lon, lat, depth, SCAMIN or "") each a SOUNDG feature of its own, red
    port-hand lateral buoys (lon, lat, SCAMIN or "") and wrecks (lon, lat, VALSOU, SCAMIN or "")."""
    cell = CellWriter(name, scale=scale, edition=edition, band=band)
    covered_square(cell, box, depths)
    for index, (lon, lat, depth, scamin) in enumerate(soundings):
        node = 100 + index
        cell.sounding_node(node, [(lon, lat, depth)])
        cell.feature(10 + index, 1, 129, {133: scamin} if scamin else {}, [(110, node)])  # SOUNDG
    for index, (lon, lat, scamin) in enumerate(buoys):
        node = 5000 + index
        cell.isolated_node(node, lon, lat)
        attributes = {4: "2", 36: "1", 75: "3", **({133: scamin} if scamin else {})}  # BOYSHP, CATLAM, COLOUR
        cell.feature(5000 + index, 1, 17, attributes, [(110, node)])  # BOYLAT
    for index, (lon, lat, valsou, scamin) in enumerate(wrecks):
        node = 6000 + index
        cell.isolated_node(node, lon, lat)
        cell.feature(6000 + index, 1, 159, {179: valsou, **({133: scamin} if scamin else {})}, [(110, node)])  # WRECKS
    return cell.bytes()


def wide_area_cell(name: str = "QVWIDE01.000", vertices: int = 2000, east: float = 35.1,
                   north: float = 32.0, band: bool = False) -> bytes:
    """A cell of one depth area whose bounding box, from 0E 0N to (east, north), spans about
    100 x 100 Web-Mercator tiles of level 10: an ellipse of `vertices` points (its corners reach
    no tile), or with band=True a narrow diagonal band that reaches only a few tiles of each row."""
    import math

    cell = CellWriter(name, scale=3_000_000)
    if band:
        half = vertices // 2
        lower = [(east * k / (half - 1), max(0.0, north * k / (half - 1) - 0.2)) for k in range(half)]
        upper = [(east * k / (half - 1), min(north, north * k / (half - 1) + 0.2)) for k in range(half)]
        ring = lower + upper[::-1]
    else:
        cx, cy = east / 2, north / 2
        ring = [(cx + cx * math.cos(2 * math.pi * k / vertices), cy + cy * math.sin(2 * math.pi * k / vertices))
                for k in range(vertices)]
    cell.connected_node(1, *ring[0])
    cell.edge(1, 1, 1, ring[1:])
    cell.feature(1, 3, 42, {87: "20", 88: "50"}, [(130, 1)])
    return cell.bytes()


# The catalogue of an exchange set (CATALOG.031): ASCII ISO/IEC 8211, one CATD record per file listed.
CATALOGUE_FIELDS = [
    ("0001", "", ""),
    ("CATD", "RCNM!RCID!FILE!LFIL!VOLM!IMPL!SLAT!WLON!NLAT!ELON!CRCS!COMT", "(A(2),I(10),3A,A(3),4R,2A)"),
]

# One file as a catalogue lists it: its path with '\' between names, implementation (BIN, ASC, TXT), CRC (8 hex
# digits, or None) and bounds ((south, west, north, east) in degrees, or None).
ListedFile = tuple[str, str, str | None, tuple[float, float, float, float] | None]


def exchange_catalogue(entries: Sequence[ListedFile]) -> bytes:
    """The bytes of a CATALOG.031 listing the entries, each (file, impl, crc, bounds), in that order."""
    records = []
    for rcid, (file, impl, crc, bounds) in enumerate(entries, start=1):
        catd = b"CD" + b"%010d" % rcid + _text(file) + _text("") + _text("V01X01") + impl.encode("ascii")[:3]
        for value in bounds if bounds is not None else ("", "", "", ""):
            catd += _text(value if isinstance(value, str) else f"{value:.7f}")
        catd += _text(crc or "") + _text("") + FT
        records.append(_record([("0001", b"%05d" % rcid + FT), ("CATD", catd)], descriptive=False))
    return _descriptive_record(b"exchange catalogue", CATALOGUE_FIELDS) + b"".join(records)


def crc_text(data: bytes) -> str:
    """The CRC-32 of the bytes as a catalogue lists it: 8 upper-case hex digits."""
    return "%08X" % zlib.crc32(data)


def _implementation(name: str) -> str:
    extension = name.rsplit(".", 1)[-1].upper() if "." in name else ""
    if extension.isdigit():
        return "BIN"
    return "TXT" if extension == "TXT" else "ASC"


def write_exchange_set(root: str | Path, files: dict[str, bytes],
                       bounds: dict[str, tuple[float, float, float, float]] | None = None) -> Path:
    """Writes an exchange set under root: each file at its path ('/' between names), and a CATALOG.031 listing
    itself and every file with its CRC as zlib computes it, its implementation by extension (BIN for .000 to .999,
    TXT, else ASC) and its bounds where given. Returns the catalogue's path."""
    root = Path(root)
    listed: list[ListedFile] = [("CATALOG.031", "ASC", None, None)]
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        listed.append((name.replace("/", "\\"), _implementation(name), crc_text(data), (bounds or {}).get(name)))
    catalogue = root / "CATALOG.031"
    catalogue.write_bytes(exchange_catalogue(listed))
    return catalogue
