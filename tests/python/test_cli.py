"""The command line: python -m qorvel convert OUT CELL_OR_FOLDER... [--resources DIR]."""

import os
import subprocess
import sys

import pytest

from qorvel import cli


def qorvel(*args, **kwargs):
    return subprocess.run([sys.executable, "-m", "qorvel", *args], capture_output=True, text=True, **kwargs)


def test_help_documents_convert():
    result = qorvel("--help")
    assert result.returncode == 0
    assert "convert" in result.stdout
    convert_help = qorvel("convert", "--help")
    assert "--resources" in convert_help.stdout
    assert "*.000" in convert_help.stdout


def test_folders_are_searched_recursively_for_base_cells_in_sorted_order(tmp_path):
    for relative in ["b/ENC_ROOT/B1.000", "a/A2.000", "a/A1.000", "a/A1.001", "c/readme.txt"]:
        path = tmp_path / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"")
    direct = str(tmp_path / "direct.000")
    found = cli.find_cells([direct, str(tmp_path)])
    assert found == [direct] + [str(tmp_path / p) for p in ["a/A1.000", "a/A2.000", "b/ENC_ROOT/B1.000"]]


def test_an_update_file_named_stands_for_its_base_cell(tmp_path):
    names = ["A.000", "A.001", "A.002", "B.000", "B.0001"]
    for name in names:
        (tmp_path / name).write_bytes(b"")
    found = cli.find_cells([str(tmp_path / name) for name in names])
    assert found == [str(tmp_path / name) for name in ["A.000", "B.000", "B.0001"]]


BOXES = [
    (["-71.06", "42.37", "-71.03", "42.39"], (-71.06, 42.37, -71.03, 42.39)),
    (["-71.06,42.37,-71.03,42.39"], (-71.06, 42.37, -71.03, 42.39)),
    (["1,2,3,4"], (1.0, 2.0, 3.0, 4.0)),
    (["-1e1", "-.5", "-2", "0"], (-10.0, -0.5, -2.0, 0.0)),
]


@pytest.mark.parametrize("values, box", BOXES)
def test_bbox_takes_four_values_or_one_text_joined_by_commas(values, box):
    parser = cli.build_parser()
    assert parser.parse_args(["preview", "db", "--bbox", *values, "--out", "x.png"]).bbox == box
    assert parser.parse_args(["preview", "db", "--out", "x.png", "--bbox", *values]).bbox == box
    if len(values) == 1:
        assert parser.parse_args(["preview", "db", "--out", "x.png", f"--bbox={values[0]}"]).bbox == box


@pytest.mark.parametrize("values, message", [
    (["1,2,3"], "--bbox wants W S E N or W,S,E,N in degrees, got '1,2,3'"),
    (["1", "2", "3"], "--bbox wants W S E N or W,S,E,N in degrees, got '1 2 3'"),
    (["1", "2", "3", "4", "5"], "--bbox wants W S E N or W,S,E,N in degrees, got '1 2 3 4 5'"),
    (["a,b,c,d"], "--bbox wants W S E N or W,S,E,N in degrees, got 'a,b,c,d'"),
    (["3", "2", "1", "4"], "--bbox '3 2 1 4': west must be below east and south below north"),
    (["1,4,3,2"], "--bbox '1,4,3,2': west must be below east and south below north"),
])
def test_a_bbox_that_is_no_box_is_refused_with_one_line(values, message):
    with pytest.raises(cli.UsageError) as refused:
        cli.build_parser().parse_args(["preview", "db", "--out", "x.png", "--bbox", *values])
    assert str(refused.value) == message


@pytest.mark.parametrize("separator", ["", os.sep])
def test_convert_writes_a_database(tmp_path, cells, resources, separator):
    db = tmp_path / "out.sqlite"
    result = qorvel("convert", str(db), str(tmp_path / "cells"), "--resources", resources + separator, "--verbose")
    assert result.returncode == 0, result.stderr
    assert "[DEBUG] Loading chart file (3/3)" in result.stdout
    assert "[ERROR]" not in result.stdout
    assert db.exists()


@pytest.mark.parametrize("name, content, fault", [
    ("s57objectclasses.csv", None, ": cannot be read (No such file or directory)"),
    ("s57attributes.csv", "", ": empty"),
    ("s57objectclasses.csv", "Code,ObjectClass,Acronym\n", ": no entries after the header line"),
    ("s57attributes.csv", "\x89PNG garbled\n\x01\x02\n", " line 1: not a header line (Code,...)"),
    ("s57objectclasses.csv", "Code,ObjectClass,Acronym\n42,Depth area,DEPARE,A\n",
     ": lacks 144 of the object classes that the rules use: ACHARE, ACHBRT, ADMARE, AIRARE, BCNCAR and 139 more"),
])
def test_a_faulty_catalogue_stops_convert_with_one_line(tmp_path, cells, resources, name, content, fault):
    catalogue = os.path.join(resources, name)
    if content is None:
        os.remove(catalogue)
    else:
        with open(catalogue, "w") as file:
            file.write(content)
    db = tmp_path / "refused.sqlite"
    result = qorvel("convert", str(db), cells[0], "--resources", resources)
    assert result.returncode == 2
    assert result.stderr.splitlines() == [f"qorvel: catalogue file {catalogue}{fault}"]
    assert result.stdout == ""
    assert not db.exists()


def test_convert_uses_gdal_data_by_default(tmp_path, cells, gdal_data):
    result = qorvel("convert", str(tmp_path / "default.sqlite"), cells[0])
    assert result.returncode == 0, result.stderr
    assert "[ERROR]" not in result.stdout


def test_database_listing(tmp_path, cells, resources):
    db = tmp_path / "listed.sqlite"
    qorvel("convert", str(db), *cells, "--resources", resources)
    listing = subprocess.run([sys.executable, "-m", "qorvel.database", str(db)], capture_output=True, text=True)
    assert listing.returncode == 0
    assert any(line.split()[0] == "spatial_ref_sys" for line in listing.stdout.splitlines()[1:])


def test_convert_tiled_fills_the_tiled_tables(tmp_path, cells, resources):
    import sqlite3

    db = tmp_path / "tiled.sqlite"
    result = qorvel("convert", str(db), cells[0], "--resources", resources, "--tiled", "--verbose")
    assert result.returncode == 0, result.stderr
    assert "[DEBUG] Processing tiled depth areas..." in result.stdout
    with sqlite3.connect(db) as connection:
        rows = connection.execute("SELECT RCID, DRVAL1, DRVAL2, TILE_LEVEL, TILE_X, TILE_Y FROM AREA_DEPARE_TILED_10 "
                                  "ORDER BY TILE_X, TILE_Y").fetchall()
        # The sample square spans 42.3N to 42.4N: across the boundary of tile rows 644 and 645.
        assert rows == [(101, 0.0, 10.0, 10, 310, 644), (101, 0.0, 10.0, 10, 310, 645)]
        assert connection.execute("SELECT count(*) FROM AREA_LNDARE_TILED_10").fetchone()[0] == 2
        assert connection.execute("SELECT geometry_type, srid FROM geometry_columns "
                                  "WHERE f_table_name = 'area_depare_tiled_10'").fetchone() == (6, 4326)
    # A second run adds nothing.
    qorvel("convert", str(db), cells[0], "--resources", resources, "--tiled")
    with sqlite3.connect(db) as connection:
        assert connection.execute("SELECT count(*) FROM AREA_DEPARE_TILED_10").fetchone()[0] == 2


def test_tiling_says_written_the_first_time_and_unchanged_after(tmp_path, cells, resources):
    db = tmp_path / "tiled.sqlite"
    outcomes = []
    for _ in range(2):
        result = qorvel("convert", str(db), cells[0], "--resources", resources, "--tiled")
        assert result.returncode == 0, result.stderr
        outcomes.append([line.split(": ")[1] for line in result.stdout.splitlines() if line.startswith("[1/1]")])
    assert outcomes == [["written, 8 rows", "written, 4 rows"], ["unchanged, 8 rows", "unchanged, 4 rows"]]


def test_the_counts_tell_failed_charts_apart_from_skipped_files():
    result = {"written": ["A.000", "B.000"], "unchanged": ["B.000"], "replaced": [], "older": [], "cancelled": [],
              "incomplete": [], "skipped": [{"path": "C.000", "reason": "r"}],
              "failed": [{"path": "D.000", "reason": "r"}, {"path": "E.000", "reason": "r"}]}
    assert cli.format_counts(result) == ("cells: 1 converted, 0 replaced, 1 up to date, 1 skipped with errors, "
                                         "2 failed, 0 cancelled")
    assert "failed" not in cli.format_counts({**result, "failed": []})


def converted_digests(database, convert_output):
    """Each output table's row count and digest (bench/digest.py's), and the printed lines but the
    database path and the log line, whose name differs between two runs."""
    import sqlite3
    from pathlib import Path

    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
    from digest import digest, output_tables, table_rows

    printed = [line.replace(str(database), "DB") for line in convert_output.splitlines()
               if not line.startswith("log: ")]
    with sqlite3.connect(database) as connection:
        names = dict(connection.execute("SELECT CHART_UID, CHART_NAME FROM CHART_FILE_NAME"))
        tables = {table: (len(rows), digest([r for _, r in rows]))
                  for table in output_tables(connection)
                  for rows in [table_rows(connection, table, names)]}
    return printed, tables


@pytest.mark.parametrize("verbose", [True, False])
def test_two_threads_write_and_say_what_one_does(tmp_path, shared_enc, gdal_data, verbose):
    runs = []
    for threads in ("1", "2"):
        database = tmp_path / f"threads{threads}.sqlite"
        log = tmp_path / f"threads{threads}.log"
        shown = ["--verbose"] if verbose else ["--log", str(log)]
        result = qorvel("convert", str(database), str(shared_enc), "--tiled", "--threads", threads, *shown)
        assert result.returncode == 0, result.stderr
        printed, tables = converted_digests(database, result.stdout)
        logged = log.read_text().replace(str(database), "DB").splitlines() if not verbose else []
        runs.append((printed, result.stderr, tables, logged))
    assert runs[1] == runs[0]
    assert runs[0][2]["POINT_SOUNDG_10"][0] > 0


def test_threads_takes_a_count_of_one_or_more(tmp_path, cells, resources):
    for given in ("0", "two"):
        result = qorvel("convert", str(tmp_path / "out.sqlite"), str(tmp_path / "cells"), "--resources", resources,
                        "--threads", given)
        assert result.returncode == 2
        assert f"not a count of 1 or more: {given}" in result.stderr
