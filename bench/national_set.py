"""A synthetic national set of S-57 cells, and what converting and tiling it costs.

    .venv/bin/python bench/national_set.py make N FOLDER
    .venv/bin/python bench/national_set.py measure N FOLDER [--threads 2] [--maxzoom Z] [--keep] [--json FILE]
                                                          [--one-thread] [--qorvel PATH]

make writes N cells, FOLDER/NAME/NAME.000 and their update files: copies of the real cells of ../shared/data/enc
(those of band 4 or 5 with a coverage area), renamed and moved into a region from 15N to 65N and 50W to 140W.
Its bands are mixed as in NOAA's set: per 1,000 cells about 3 overview (band 1), 15 general (2), 80 coastal
(3), 200 approach (4) and 702 harbour cells (5), nested: each overview cell holds a few general cells, each of
those a few coastal cells, each of those two or three approach cells and each of those three or four harbour
cells, every one inside the coverage of the cell it is in, as the tiles expect of a real set, where a chart
is drawn at low zooms only where no coarser one covers. A cell of band B is a harbour cell scaled up 4^(5-B)
times about its centre (4 for an approach cell, 256 for an overview cell), its compilation scale and SCAMIN
values with it; a harbour cell is a harbour cell as it is, or an approach cell scaled down four times. The
seed is fixed: the same N gives the same set.

measure makes the set when FOLDER holds no cells, then runs each step as a child process and prints its wall
time, CPU time (user + sys), peak resident memory and, for tiles, the tiles built and the archive's size:
    convert      qorvel convert DB FOLDER --threads T
    tiles        qorvel tiles DB OUT.pmtiles (on every core)
    tiles 1 thr  with --one-thread: the same, fresh, into another archive with --threads 1
    cell convert one cell reissued (a new edition, moved a couple of metres) converted into DB
    cell tiles   qorvel tiles DB OUT.pmtiles again, which re-tiles where that chart changed
    day convert  a day's updates: 50 other cells reissued the same way, converted into DB
    day tiles    qorvel tiles DB OUT.pmtiles again
The database, the archive and each step's lines are in FOLDER/measure, kept with --keep or when a step fails.
A benchmark, not a test: nothing is asserted beyond each step's exit status.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SHARED_ENC = ROOT.parent / "shared" / "data" / "enc"
SEED = 57
# Cells of each coarse band per cell of a national set, as in NOAA's: per 1,000 cells about 3 overview,
# 15 general, 80 coastal and 200 approach cells; the rest are harbour cells.
BAND_SHARES = {1: 3 / 1000, 2: 15 / 1000, 3: 80 / 1000, 4: 200 / 1000}
DAY_CELLS = 50
# About two metres east and north: a new edition whose coverage differs a little from the one it replaces.
NUDGE_DEGREES = 0.00002
# About ten metres: how far a cell keeps inside the one over it, five times what a reissue moves it.
MARGIN = 5 * NUDGE_DEGREES
# A cell of the S-58 test sets built to trip a check, which every copy of it would trip again.
LEFT_OUT = {"AA400010.000": "its update file is made to be refused (an edge version that does not follow)"}
M_COVR, CATCOV, SCAMIN = 302, 18, 133
FT, UT = 0x1E, 0x1F
Box = tuple[float, float, float, float]  # west, south, east, north in degrees
# Where the coarsest cells of the set lie: a stretch of coast and its waters, room enough for 7,000 cells.
REGION: Box = (-140.0, 15.0, -50.0, 65.0)


@dataclass
class Record:
    """An ISO/IEC 8211 record: its leader, and its fields in the order of its directory."""
    leader: bytes
    fields: list[tuple[str, bytes]]  # tag, data with its field terminator


@dataclass(frozen=True)
class FieldFormat:
    labels: list[str]
    formats: list[str]
    repeat_from: int  # the subfields from this one on repeat to the field's end; len(labels) when none do


def read_records(data: bytes) -> list[Record]:
    records, pos = [], 0
    while pos < len(data):
        leader = data[pos:pos + 24]
        length, base = int(leader[0:5]), int(leader[12:17])
        if pos > 0 and leader[6:7] != b"D":
            raise ValueError(f"a record leader {leader[6:7]!r} that reuses the one before it")
        size_length, size_position, size_tag = int(leader[20:21]), int(leader[21:22]), int(leader[23:24])
        record, entry = data[pos:pos + length], size_tag + size_length + size_position
        fields = []
        for at in range(24, base - 1, entry):
            field_length = int(record[at + size_tag:at + size_tag + size_length])
            start = base + int(record[at + size_tag + size_length:at + entry])
            fields.append((record[at:at + size_tag].decode("ascii"), record[start:start + field_length]))
        records.append(Record(leader, fields))
        pos += length
    return records


def write_record(record: Record) -> bytes:
    """A data record anew, its directory's number widths widened where a field has grown."""
    lengths = [len(data) for _, data in record.fields]
    size_length = max(int(record.leader[20:21]), len(str(max(lengths))))
    size_position = max(int(record.leader[21:22]), len(str(sum(lengths[:-1]))))
    directory, position = b"", 0
    for (tag, _), length in zip(record.fields, lengths):
        directory += tag.encode() + b"%0*d%0*d" % (size_length, length, size_position, position)
        position += length
    base = 24 + len(directory) + 1
    if size_length > 9 or size_position > 9 or base + position > 99999:
        raise ValueError("a record that outgrows its leader")
    leader = (b"%05d" % (base + position) + record.leader[5:12] + b"%05d" % base + record.leader[17:20]
              + b"%d%d" % (size_length, size_position) + record.leader[22:24])
    return leader + directory + bytes([FT]) + b"".join(data for _, data in record.fields)


def expand_formats(text: str) -> list[str]:
    """'(b11,2b14,A(8))' as ['b11', 'b14', 'b14', 'A(8)']: the flat lists a cell's fields declare."""
    return [kind for count, kind in re.findall(r"(\d*)([A-Za-z]\d*(?:\(\d+\))?)", text) for _ in range(int(count or 1))]


def field_formats(ddr: Record) -> dict[str, FieldFormat]:
    controls = int(ddr.leader[10:12])
    declared = {}
    for tag, data in ddr.fields[1:]:
        parts = data[controls:].rstrip(bytes([FT])).split(bytes([UT]))
        if len(parts) < 3 or not parts[1]:
            continue
        labels = parts[1].decode("ascii").split("!")
        # An array field (structure code 2) repeats its subfields from the one marked "*", or all of them.
        array = data[:1] == b"2"
        star = next((i for i, label in enumerate(labels) if label.startswith("*")), 0 if array else len(labels))
        declared[tag] = FieldFormat([label.lstrip("*") for label in labels], expand_formats(parts[2].decode()), star)
    return declared


def subfields(data: bytes, form: FieldFormat) -> list[tuple[str, str, int, int]]:
    """(label, format, start, end) of every subfield of a field's data, repetitions included."""
    found, pos, index, end = [], 0, 0, len(data) - 1
    while pos < end:
        if index == len(form.labels):
            if form.repeat_from == len(form.labels):
                break
            index = form.repeat_from
        kind = form.formats[index]
        width = re.search(r"\((\d+)\)", kind)
        fixed = kind[0] in "bB" or width is not None
        if kind[0] == "b":
            size = int(kind[2:])
        elif width:
            size = int(width.group(1)) // (8 if kind[0] == "B" else 1)
        else:
            size = min(i for i in (data.find(UT, pos), end) if i >= 0) - pos
        found.append((form.labels[index], kind, pos, pos + size))
        pos += size + (0 if fixed else 1)
        index += 1
    return found


def number(data: bytes, kind: str, start: int, end: int) -> int:
    """A binary subfield's value: b1n unsigned, b2n signed, both little-endian."""
    return int.from_bytes(data[start:end], "little", signed=kind[1] == "2")


def subfield_number(data: bytes, form: FieldFormat, label: str) -> int:
    return next(number(data, k, s, e) for name, k, s, e in subfields(data, form) if name == label)


def splice(data: bytes, edits: list[tuple[int, int, bytes]]) -> bytes:
    out, last = b"", 0
    for start, end, new in sorted(edits):
        out += data[last:start] + new
        last = end
    return out + data[last:]


@dataclass(frozen=True)
class Copy:
    """A copy: its name, band (None: as it was) and scale, the source's centre and where that centre goes."""
    name: str
    band: int | None
    scale: float
    centre: tuple[float, float]
    place: tuple[float, float]
    new_edition: bool = False


@dataclass(frozen=True)
class Source:
    path: Path
    band: int
    comf: int
    box: Box
    updates: tuple[Path, ...]
    inner: Box | None  # a rectangle inside its coverage (harbour cells only, which are scaled up into coarser cells)


def centre(box: Box) -> tuple[float, float]:
    return (box[0] + box[2]) / 2, (box[1] + box[3]) / 2


def coordinate_struct(form: FieldFormat) -> tuple[struct.Struct, int, int]:
    """How a coordinate field is packed, and where its latitude and longitude sit in each tuple."""
    if form.repeat_from != 0 or any(kind != "b24" for kind in form.formats):
        raise ValueError(f"a coordinate field laid out as {form.formats}")
    return struct.Struct(f"<{len(form.formats)}i"), form.labels.index("YCOO"), form.labels.index("XCOO")


def describe(path: Path) -> tuple[int, int, Box, bool]:
    """A base cell's usage band, COMF, coordinate extent and whether it has a coverage area of data."""
    records = read_records(path.read_bytes())
    forms = field_formats(records[0])
    band, comf, covered, xs, ys = 0, 1, False, [], []
    for record in records[1:]:
        fields = {tag: data for tag, data in record.fields}
        if "DSID" in fields:
            band = subfield_number(fields["DSID"], forms["DSID"], "INTU")
        if "DSPM" in fields:
            comf = subfield_number(fields["DSPM"], forms["DSPM"], "COMF")
        for tag in ("SG2D", "SG3D"):
            if tag in fields:
                packing, y, x = coordinate_struct(forms[tag])
                for values in packing.iter_unpack(fields[tag][:-1]):
                    xs.append(values[x])
                    ys.append(values[y])
        covered |= is_data_coverage(fields, forms)
    if not xs:
        raise ValueError("no coordinates")
    return band, comf, (min(xs) / comf, min(ys) / comf, max(xs) / comf, max(ys) / comf), covered


def is_data_coverage(fields: dict[str, bytes], forms: dict[str, FieldFormat]) -> bool:
    """Whether a record is a coverage area of data: M_COVR of CATCOV 1."""
    if "FRID" not in fields or "ATTF" not in fields or subfield_number(fields["FRID"], forms["FRID"], "OBJL") != M_COVR:
        return False
    spans = subfields(fields["ATTF"], forms["ATTF"])
    return any(number(fields["ATTF"], *code[1:]) == CATCOV and fields["ATTF"][text[2]:text[3]] == b"1"
               for code, text in zip(spans[::2], spans[1::2]))


def pointers(value: bytes, form: FieldFormat) -> list[dict[str, int | tuple[int, int]]]:
    """The repeated pointers of an FSPT or VRPT field, each NAME as (RCNM, RCID)."""
    found: list[dict[str, int | tuple[int, int]]] = []
    for label, kind, start, end in subfields(value, form):
        if label == "NAME":
            found.append({"NAME": (value[start], int.from_bytes(value[start + 1:end], "little"))})
        elif found:
            found[-1][label] = number(value, kind, start, end)
    return found


def coverage_rectangle(path: Path) -> Box | None:
    """A rectangle inside the cell's coverage area of data, in degrees; None when none was found.

    A copy that is to hold finer cells must cover them all, and its coordinates' extent may reach past
    its coverage (a strip of no data along one side, a ragged edge), so its children are put inside this."""
    records = read_records(path.read_bytes())
    forms = field_formats(records[0])
    comf, nodes, edges, areas = 1, {}, {}, []
    for record in records[1:]:
        fields = {tag: data for tag, data in record.fields}
        if "DSPM" in fields:
            comf = subfield_number(fields["DSPM"], forms["DSPM"], "COMF")
        if "VRID" in fields:
            key = (subfield_number(fields["VRID"], forms["VRID"], "RCNM"),
                   subfield_number(fields["VRID"], forms["VRID"], "RCID"))
            points = []
            if "SG2D" in fields:
                packing, y, x = coordinate_struct(forms["SG2D"])
                points = [(values[x], values[y]) for values in packing.iter_unpack(fields["SG2D"][:-1])]
            if key[0] in (110, 120) and points:
                nodes[key] = points[0]
            elif key[0] == 130 and "VRPT" in fields:
                ends = {ref.get("TOPI"): ref["NAME"] for ref in pointers(fields["VRPT"], forms["VRPT"])}
                edges[key] = (ends.get(1), points, ends.get(2))
        if is_data_coverage(fields, forms) and "FSPT" in fields:
            areas.append([ref["NAME"] for ref in pointers(fields["FSPT"], forms["FSPT"])])
    best: Box | None = None
    for area in areas:
        try:
            lines = [[nodes[begin], *middle, nodes[end]] for begin, middle, end in (edges[name] for name in area)]
        except KeyError:
            continue  # an edge or node it names is missing: no rectangle from this one
        rectangle = inner_rectangle([(a, b) for line in lines for a, b in zip(line, line[1:]) if a != b])
        if rectangle and (not best or area_of(rectangle) > area_of(best)):
            best = rectangle
    return None if best is None else (best[0] / comf, best[1] / comf, best[2] / comf, best[3] / comf)


def area_of(box: Box) -> float:
    return (box[2] - box[0]) * (box[3] - box[1])


Segment = tuple[tuple[float, float], tuple[float, float]]


def inner_rectangle(segments: list[Segment]) -> Box | None:
    """A rectangle inside a polygon given by its boundary's segments, found by starting from the polygon's
    extent and pushing in, each time, the side that gives up least to clear a segment that cuts it.
    Near the largest such rectangle for the nearly rectangular coverages of real cells; None when the
    rectangle shrinks away or ends outside the polygon (a notch too deep, a ring of holes)."""
    if not segments:
        return None
    xs = [x for segment in segments for x, _ in segment]
    ys = [y for segment in segments for _, y in segment]
    box = [min(xs), min(ys), max(xs), max(ys)]
    # Half a unit of the file's coordinates: a segment along a side, or one a side was pushed onto,
    # no longer cuts the rectangle, and each push moves a side at least that far.
    slack = 0.5
    while True:
        pushed = False
        for segment in segments:
            inside = clipped(segment, (box[0] + slack, box[1] + slack, box[2] - slack, box[3] - slack))
            if inside is None:
                continue
            (x1, y1), (x2, y2) = inside
            _, side, value = min((max(x1, x2) - box[0], 0, max(x1, x2)), (box[2] - min(x1, x2), 2, min(x1, x2)),
                                 (max(y1, y2) - box[1], 1, max(y1, y2)), (box[3] - min(y1, y2), 3, min(y1, y2)))
            box[side] = value
            pushed = True
            if box[0] >= box[2] or box[1] >= box[3]:
                return None
        if not pushed:
            break
    # Nothing of the boundary is left inside: the rectangle lies wholly inside the polygon or wholly outside.
    middle = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
    crossings = sum(1 for (x1, y1), (x2, y2) in segments if (y1 > middle[1]) != (y2 > middle[1])
                    and middle[0] < x1 + (middle[1] - y1) * (x2 - x1) / (y2 - y1))
    return (box[0], box[1], box[2], box[3]) if crossings % 2 else None


def clipped(segment: Segment, box: Box) -> Segment | None:
    """The part of a segment within a closed box; None when they do not meet."""
    (x1, y1), (x2, y2) = segment
    low, high = 0.0, 1.0
    for delta, start, lo, hi in ((x2 - x1, x1, box[0], box[2]), (y2 - y1, y1, box[1], box[3])):
        if lo > hi:
            return None
        if delta == 0:
            if not lo <= start <= hi:
                return None
            continue
        t1, t2 = sorted(((lo - start) / delta, (hi - start) / delta))
        low, high = max(low, t1), min(high, t2)
        if low > high:
            return None
    return (x1 + low * (x2 - x1), y1 + low * (y2 - y1)), (x1 + high * (x2 - x1), y1 + high * (y2 - y1))


def rewrite(data: bytes, copy: Copy, comf: int) -> bytes:
    """A cell or update file moved, scaled, renamed and in the copy's band; COMF is the base cell's."""
    records = read_records(data)
    forms = field_formats(records[0])
    out = data[:int(data[0:5])]
    for record in records[1:]:
        for i, (tag, value) in enumerate(record.fields):
            if tag == "DSPM":
                comf = subfield_number(value, forms[tag], "COMF")
            if tag in ("SG2D", "SG3D"):
                record.fields[i] = (tag, moved(value, forms[tag], copy, comf))
            elif tag in ("DSID", "DSPM"):
                edits = [(s, e, new) for label, k, s, e in subfields(value, forms[tag])
                         if (new := changed(tag, label, k, value[s:e], copy)) is not None]
                record.fields[i] = (tag, splice(value, edits))
            elif tag == "ATTF" and copy.scale != 1:
                record.fields[i] = (tag, scaled_scamin(value, forms[tag], copy.scale))
        out += write_record(record)
    return out


def changed(tag: str, label: str, kind: str, text: bytes, copy: Copy) -> bytes | None:
    """The new bytes of a subfield of the data set's identification or parameters; None keeps it."""
    if tag == "DSID" and label == "DSNM" and len(text) >= 8:
        return copy.name.encode() + text[8:]  # the extension stays: .000 in a cell, .001 in its first update
    if tag == "DSID" and label == "INTU" and copy.band is not None:
        return copy.band.to_bytes(len(text), "little")
    if tag == "DSID" and copy.new_edition and label in ("EDTN", "UPDN"):
        return b"%d" % (int(text) + 1) if label == "EDTN" else b"0"
    if tag == "DSPM" and label == "CSCL":
        return round(number(text, kind, 0, len(text)) * copy.scale).to_bytes(len(text), "little")
    return None


def scaled_scamin(value: bytes, form: FieldFormat, scale: float) -> bytes:
    """Display scales go with the chart's own: a harbour cell scaled up shows its features at approach zooms."""
    spans = subfields(value, form)
    return splice(value, [(text[2], text[3], b"%d" % round(int(value[text[2]:text[3]]) * scale))
                          for code, text in zip(spans[::2], spans[1::2])
                          if number(value, *code[1:]) == SCAMIN and value[text[2]:text[3]].isdigit()])


def moved(value: bytes, form: FieldFormat, copy: Copy, comf: int) -> bytes:
    packing, y, x = coordinate_struct(form)
    # In the file's own units, so that an unscaled copy is shifted by a whole number and loses nothing.
    (cx, cy), (px, py) = [(round(lon * comf), round(lat * comf)) for lon, lat in (copy.centre, copy.place)]
    out = bytearray()
    for values in packing.iter_unpack(value[:-1]):
        new = list(values)
        new[x] = px + round((values[x] - cx) * copy.scale)
        new[y] = py + round((values[y] - cy) * copy.scale)
        if abs(new[x]) > 180 * comf or abs(new[y]) > 85 * comf or max(map(abs, new)) >= 2**31:
            raise ValueError(f"{copy.name}: a coordinate moved off the globe")
        out += packing.pack(*new)
    return bytes(out) + bytes([FT])


def load_sources(enc: Path) -> tuple[list[Source], dict[str, str]]:
    sources, left_out = [], {}
    for path in sorted(enc.rglob("*.000")):
        try:
            band, comf, box, covered = describe(path)
        except (KeyError, ValueError, StopIteration) as error:
            left_out[path.name] = f"not read: {error}"
            continue
        reason = LEFT_OUT.get(path.name) or (
            "no coverage area of data (M_COVR of CATCOV 1): the tiles would leave it out" if not covered else
            f"usage band {band}: the set is made from cells of bands 4 and 5" if band not in (4, 5) else
            "lies across 180 degrees: a copy elsewhere would be torn apart" if box[2] - box[0] > 180 else None)
        if reason:
            left_out[path.name] = reason
        else:
            updates = sorted(p for p in path.parent.glob(path.stem + ".[0-9][0-9][0-9]") if p.suffix != ".000")
            inner = coverage_rectangle(path) if band == 5 else None
            sources.append(Source(path, band, comf, box, tuple(updates), inner))
    return sources, left_out


def band_counts(count: int) -> dict[int, int]:
    """How many cells of each band: NOAA's proportions, at least one of each coarse band; a set too small
    for the whole ladder loses its coarsest bands first, so that it keeps some harbour cells."""
    counts = {band: max(1, round(count * share)) for band, share in BAND_SHARES.items()}
    counts[5] = count - sum(counts.values())
    for band in BAND_SHARES:
        if counts[5] >= 1:
            break
        counts[5] += counts[band]
        counts[band] = 0
    return counts


def grid(box: Box, count: int) -> list[Box]:
    """count cells of a grid over the box, row after row, each row running back the way the last came,
    as nearly square as the box's shape allows."""
    if count < 1:
        return []
    width, height = box[2] - box[0], box[3] - box[1]
    rows = min(count, max(1, round(math.sqrt(count * height / width))))
    columns = math.ceil(count / rows)
    cells = []
    for row in range(rows):
        for column in (range(columns) if row % 2 == 0 else reversed(range(columns))):
            west, south = box[0] + width * column / columns, box[1] + height * row / rows
            cells.append((west, south, west + width / columns, south + height / rows))
    return cells[:count]


def covered_by(source: Source, scale: float, place: tuple[float, float]) -> Box:
    """The rectangle inside a copy's coverage: its source's, scaled about the source's centre."""
    (cx, cy), inner = centre(source.box), source.inner
    assert inner is not None
    return (place[0] + scale * (inner[0] - cx), place[1] + scale * (inner[1] - cy),
            place[0] + scale * (inner[2] - cx), place[1] + scale * (inner[3] - cy))


def fits(source: Source, scale: float, within: Box) -> bool:
    """Whether a copy's coordinates' extent, which holds its coverage, is no wider nor taller than within."""
    return all(scale * (source.box[i + 2] - source.box[i]) <= within[i + 2] - within[i] for i in (0, 1))


def spot(source: Source, scale: float, cell: Box, within: Box, rng: random.Random) -> tuple[float, float]:
    """Where a copy that fits within goes: about the middle of its grid cell, but never reaching out of within."""
    half = [scale * (source.box[i + 2] - source.box[i]) / 2 for i in (0, 1)]
    place = []
    for i in (0, 1):
        low, high = within[i] + half[i], within[i + 2] - half[i]
        room = max(0.0, (cell[i + 2] - cell[i]) / 2 - half[i])
        place.append(min(max((cell[i] + cell[i + 2]) / 2 + rng.uniform(-room, room), low), high))
    return place[0], place[1]


def plan(count: int, sources: list[Source], seed: int = SEED) -> list[tuple[Source, Copy]]:
    """The copies, coarsest first and each followed by the finer cells inside it: overview cells over the
    region, general cells inside each, coastal cells inside those, approach cells inside those and
    harbour cells inside the approach cells, each band's cells shared out evenly among the cells of the
    band above. A coarse cell is a harbour cell scaled up four times per band, so that its compilation
    scale and SCAMIN values move with it; a harbour cell is a harbour cell as it is, or an approach cell
    scaled down four times (so the S-58 cells, some with update files, are in the set too)."""
    rng = random.Random(seed)
    counts = band_counts(count)
    bands = [band for band in sorted(counts) if counts[band]]
    # Only a harbour cell with a rectangle inside its coverage can hold finer cells.
    parents = [s for s in sources if s.band == 5 and s.inner is not None]
    if bands[0] < 5 and not parents:
        raise ValueError("no harbour cell whose coverage holds a rectangle, to scale up into coarser cells")
    # How many cells each cell of the band above holds: parent i of P holds the children j of C with
    # j * P // C == i, which share them out as evenly as whole numbers allow.
    held = {}
    for above, band in zip(bands, bands[1:]):
        held[band] = [0] * counts[above]
        for child in range(counts[band]):
            held[band][child * counts[above] // counts[band]] += 1
    made = dict.fromkeys(bands, 0)
    copies: list[tuple[Source, Copy]] = []

    def fill(within: Box, level: int, number: int) -> None:
        band = bands[level]
        # MARGIN keeps a child off its parent's edge, where a reissue moving it a little would take it out.
        inside = (within[0] + MARGIN, within[1] + MARGIN, within[2] - MARGIN, within[3] - MARGIN)
        for cell in grid(inside, number):
            pool = parents if band < 5 else sources
            fitting = [s for s in pool if fits(s, 4.0 ** (s.band - band), inside)]
            if not fitting:
                raise ValueError(f"no cell small enough to make a band {band} cell inside {within}")
            source = rng.choice(fitting)
            scale = 4.0 ** (source.band - band)
            place = spot(source, scale, cell, inside, rng)
            copies.append((source, Copy(f"XN{band}{len(copies) + 1:05d}", band, scale, centre(source.box), place)))
            if level + 1 < len(bands):
                children = held[bands[level + 1]][made[band]]
                made[band] += 1
                fill(covered_by(source, scale, place), level + 1, children)

    fill(REGION, 0, counts[bands[0]])
    return copies


def write_copy(source: Source, copy: Copy, folder: Path) -> int:
    """The base cell and its update files, moved and renamed, into folder/NAME/; how many files."""
    (folder / copy.name).mkdir(parents=True, exist_ok=True)
    for path in (source.path, *source.updates):
        (folder / copy.name / (copy.name + path.suffix)).write_bytes(rewrite(path.read_bytes(), copy, source.comf))
    return 1 + len(source.updates)


def make_set(count: int, folder: Path) -> None:
    sources, left_out = load_sources(SHARED_ENC)
    for cell, reason in left_out.items():
        print(f"left out {cell}: {reason}")
    if not sources:
        sys.exit(f"no cell of band 4 or 5 with a coverage area in {SHARED_ENC}")
    try:
        copies = plan(count, sources)
    except ValueError as error:
        sys.exit(f"{error} (from {SHARED_ENC})")
    files = sum(write_copy(source, copy, folder) for source, copy in copies)
    used = sorted({source.path.name for source, _ in copies})
    bands = [sum(copy.band == band for _, copy in copies) for band in range(1, 6)]
    print(f"{len(copies)} cells ({files} files) in {folder}, of bands 1 to 5: {', '.join(map(str, bands))}; "
          f"copies of {len(used)} cells: {', '.join(used)}")


def reissue(cell: Path, folder: Path) -> Path:
    """A new edition of a cell of the set, moved a couple of metres: the simplest sound update of a day."""
    _, comf, box, _ = describe(cell)
    (lon, lat) = centre(box)
    copy = Copy(cell.stem, None, 1.0, (lon, lat), (lon + NUDGE_DEGREES, lat + NUDGE_DEGREES), new_edition=True)
    out = folder / cell.stem / cell.name
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(rewrite(cell.read_bytes(), copy, comf))
    return out


ROW = "{:>6} {:<12} {:>8} {:>8} {:>8} {:>8} {:>10}"


@dataclass
class Measurement:
    step: str
    wall_s: float
    cpu_s: float
    peak_mb: float
    tiles: int | None = None  # built by this step
    tiles_in_archive: int | None = None
    archive_mb: float | None = None

    def row(self, cells: int) -> str:
        return ROW.format(cells, self.step, f"{self.wall_s:.2f}", f"{self.cpu_s:.2f}", f"{self.peak_mb:.0f}",
                          "" if self.tiles is None else self.tiles,
                          "" if self.archive_mb is None else f"{self.archive_mb:.2f}")


def run_child(step: str, command: list[str], log: Path) -> Measurement:
    """A command run to its end, its lines into log, with its own resource use as the kernel counts it."""
    start = time.perf_counter()
    with log.open("wb") as out:
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{' '.join(command[:3])} ... failed with status {child.returncode}; its lines are in {log}")
    # ru_maxrss counts kilobytes on Linux.
    return Measurement(step, time.perf_counter() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024)


def add_tile_figures(measurement: Measurement, log: Path, archive: Path) -> None:
    """What `qorvel tiles` says it built, and the archive's size on disk."""
    built = re.search(r"(\d+) tiles built, (\d+) in the archive", log.read_text(errors="replace"))
    if built:
        measurement.tiles, measurement.tiles_in_archive = int(built.group(1)), int(built.group(2))
    measurement.archive_mb = os.path.getsize(archive) / 1e6


def measure(args: argparse.Namespace) -> tuple[int, list[Measurement]]:
    """The steps on the set in args.folder (as many cells as it holds); how many cells, and the figures."""
    folder = args.folder
    work = folder / "measure"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    database, archive = work / "national.sqlite", work / "national.pmtiles"
    convert = [args.qorvel, "convert", str(database), "--threads", str(args.threads)]
    tiles = [args.qorvel, "tiles", str(database), str(archive)]
    tiles += ["--maxzoom", str(args.maxzoom)] if args.maxzoom is not None else []
    cells = sorted(folder.glob("*/*.000"))
    changed = sorted(random.Random(SEED).sample(cells, min(DAY_CELLS + 1, len(cells))))
    one, day = changed[:1], changed[1:]
    one_thread = work / "one-thread.pmtiles"
    # The new editions are written only once the set is converted: they lie under its folder.
    steps: list[tuple[str, Callable[[], list[str]]]] = [
        ("convert", lambda: convert + [str(folder)]), ("tiles", lambda: tiles)]
    if args.one_thread:
        steps.append(("tiles 1 thr", lambda: tiles[:3] + [str(one_thread), "--threads", "1"] + tiles[4:]))
    steps += [
        ("cell convert", lambda: convert + [str(reissue(cell, work / "day")) for cell in one]),
        ("cell tiles", lambda: tiles),
        ("day convert", lambda: convert + [str(reissue(cell, work / "day")) for cell in day]),
        ("day tiles", lambda: tiles)]
    results = []
    print(ROW.format("N", "step", "wall s", "CPU s", "peak MB", "tiles", "archive MB"))
    try:
        for step, command in steps:
            log = work / f"{step.replace(' ', '-')}.out"
            results.append(run_child(step, command(), log))
            if "tiles" in step:
                add_tile_figures(results[-1], log, one_thread if step == "tiles 1 thr" else archive)
            print(results[-1].row(len(cells)), flush=True)
    finally:
        # Nor do they stay, where the next conversion of the set would find them.
        shutil.rmtree(work / "day", ignore_errors=True)
        if not args.keep and len(results) == len(steps):
            shutil.rmtree(work, ignore_errors=True)
    if args.keep:
        print(f"kept in {work}: {database.name}, {archive.name} and the lines of each step")
    return len(cells), results


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["make", "measure"])
    parser.add_argument("n", type=int, help="how many cells")
    parser.add_argument("folder", type=Path, help="where the cells go, as FOLDER/NAME/NAME.000")
    parser.add_argument("--threads", type=int, default=2, help="convert's threads (default 2)")
    parser.add_argument("--maxzoom", type=int, help="the tiles' last zoom (default: qorvel's)")
    parser.add_argument("--keep", action="store_true", help="keep the database and the archive")
    parser.add_argument("--one-thread", action="store_true", help="also tile the whole set on one thread")
    parser.add_argument("--json", type=Path, help="also write the measurements to this file")
    default = ROOT / ".venv" / "bin" / "qorvel"
    parser.add_argument("--qorvel", default=str(default) if default.exists() else shutil.which("qorvel"),
                        help="the qorvel command (default: the one in .venv/bin)")
    args = parser.parse_args()
    if args.command == "make" and args.folder.is_dir() and any(args.folder.iterdir()):
        sys.exit(f"{args.folder} is not empty: make writes a set into a new or empty folder")
    if not any(args.folder.glob("*/*.000")):
        make_set(args.n, args.folder)
    if args.command == "measure":
        if not args.qorvel:
            sys.exit("no qorvel command: build the package (scripts/dev install) or give --qorvel")
        cells, results = measure(args)
        if args.json:
            args.json.write_text(json.dumps({"cells": cells, "threads": args.threads, "maxzoom": args.maxzoom,
                                             "steps": [vars(m) for m in results]}, indent=2) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
