"""The extension module as Python sees it, and the batch driver's paths."""

import ctypes
import os
import sqlite3
import sys

import pytest

import _qorvel_core
import qorvel


def run(capfd, *args, **kwargs):
    result = _qorvel_core.process_charts(*args, **kwargs)
    out, err = capfd.readouterr()
    return result, out.splitlines(), err


def test_module_surface():
    assert _qorvel_core.__doc__.startswith("C++")
    assert "\n" not in _qorvel_core.__doc__.strip()
    assert [name for name in dir(_qorvel_core) if not name.startswith("_")] == [
        "DEPTH_RANGE_NOT_GIVEN", "UnreadableDatabase", "base_cell_path", "build_tiles", "check_resource_folder",
        "convert_charts", "convert_tiled_areas",
        "danger_category_meanings", "file_crc32", "icon_rule_tables", "is_encrypted_cell", "is_postgres_uri",
        "light_categories", "line_and_area_code_meanings", "mark_shape_categories", "other_point_category_meanings",
        "plain_schema_name",
        "postgis_chart_rows",
        "process_charts", "read_exchange_catalogue", "table_descriptions", "update_file_number", "versions",
        "write_pmtiles", "write_tiled_areas"]
    assert "Parse S-57 files and output to a SpatiaLite database" in _qorvel_core.process_charts.__doc__
    assert "Web-Mercator tiles" in _qorvel_core.write_tiled_areas.__doc__
    assert "the best chart at every zoom" in _qorvel_core.build_tiles.__doc__
    assert qorvel.build_tiles is _qorvel_core.build_tiles
    assert "catalogue files of a resource folder" in _qorvel_core.check_resource_folder.__doc__
    assert qorvel.process_charts is _qorvel_core.process_charts
    assert qorvel.convert_charts is _qorvel_core.convert_charts
    assert "'failed'" in _qorvel_core.convert_charts.__doc__
    assert "'key_columns'" in _qorvel_core.table_descriptions.__doc__
    assert qorvel.table_descriptions is _qorvel_core.table_descriptions
    assert "built with" in _qorvel_core.versions.__doc__
    assert "PMTiles archive" in _qorvel_core.write_pmtiles.__doc__
    assert "CATALOG.031" in _qorvel_core.read_exchange_catalogue.__doc__
    assert "as zip and zlib compute it" in _qorvel_core.file_crc32.__doc__
    assert "SERIAL.ENC or PERMIT.TXT" in _qorvel_core.is_encrypted_cell.__doc__


def test_versions_name_each_library_built_and_running():
    versions = _qorvel_core.versions()
    assert [entry["library"] for entry in versions] == ["GDAL", "SQLite", "SpatiaLite", "PostgreSQL client (libpq)"]
    for entry in versions:
        assert set(entry) == {"library", "built", "running"}
        assert entry["running"][:1].isdigit() and entry["built"][:1].isdigit(), entry


def test_initialisation_is_multi_phase():
    # A multi-phase module's PyInit function hands back its module definition, not a module.
    # The definition is a static object handed back without a new reference: read its
    # address and borrow it, so that ctypes never releases it.
    library = ctypes.PyDLL(_qorvel_core.__file__)
    library.PyInit__qorvel_core.restype = ctypes.c_void_p
    address = library.PyInit__qorvel_core()
    definition = ctypes.cast(address, ctypes.py_object).value
    assert type(definition).__name__ == "moduledef"


def test_built_for_this_interpreter_only():
    tag = f"cpython-{sys.version_info.major}{sys.version_info.minor}"
    assert tag in _qorvel_core.__file__


@pytest.mark.parametrize("args", [
    (1, [], ""),
    ("db", "not-a-list-of-str", ""),
    ("db", [1, 2], ""),
    ("db", [], 3),
    ("db",),
])
def test_arguments_that_do_not_convert_raise_type_error(args):
    with pytest.raises(TypeError):
        _qorvel_core.process_charts(*args)


def test_keyword_arguments(tmp_path, resources, capfd):
    result, out, _ = run(capfd, db_path=str(tmp_path / "k.sqlite"), chart_files=[], resource_folder=resources)
    assert result is None
    assert out[-1] == "[DEBUG] Closing database..."


def test_empty_batch_creates_spatial_metadata(tmp_path, resources, capfd):
    db = tmp_path / "empty.sqlite"
    result, out, _ = run(capfd, str(db), [], resources)
    assert result is None
    assert out[0] == f"[DEBUG] Preparing spatial database: {db}"
    assert out[1].startswith("SQLite version: ")
    assert out[2].startswith("SpatiaLite version: ")
    assert out[3:] == ["[DEBUG] Closing database..."]
    with sqlite3.connect(db) as connection:
        tables = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type='table'")}
        assert {"geometry_columns", "spatial_ref_sys"} <= tables
        assert connection.execute("SELECT COUNT(*) FROM spatial_ref_sys WHERE srid = 4326").fetchone()[0] == 1

    # Opening again finds the metadata and does not initialise them twice.
    _, again, _ = run(capfd, str(db), [], resources)
    assert not any("InitSpatialMetadata" in line for line in again)


@pytest.mark.parametrize("folder", ["", "missing-folder", "a-regular-file"])
def test_resource_folder_must_be_a_directory(tmp_path, capfd, cells, folder):
    if folder:
        folder = str(tmp_path / folder)
        if folder.endswith("file"):
            open(folder, "w").close()
    result, out, _ = run(capfd, str(tmp_path / "r.sqlite"), cells, folder)
    assert result is None
    assert out[-1] == f"[ERROR] resourceFolder does not exist: {folder}"
    assert not any("Closing database" in line or "Loading chart file" in line for line in out)


def test_omitted_resource_folder(tmp_path, capfd, cells):
    result, out, _ = run(capfd, str(tmp_path / "o.sqlite"), cells)
    assert result is None
    assert out[-1] == "[ERROR] resourceFolder does not exist: "


def test_batch_progress_skips_unreadable_files(tmp_path, resources, cells, capfd):
    missing = str(tmp_path / "missing.000")
    result, out, _ = run(capfd, str(tmp_path / "b.sqlite"), [cells[0], missing, cells[2]], resources)
    assert result is None
    assert f"[DEBUG] Loading chart file (1/3): {cells[0]}" in out
    assert f"[ERROR] Chart file does not exist: {missing}" in out
    assert f"[DEBUG] Loading chart file (3/3): {cells[2]}" in out
    assert not any("(2/3)" in line for line in out)
    assert out.count("[DEBUG] Closing database...") == 1
    assert out[-3:] == ["[DEBUG] Processing point SOUNDG...", "[DEBUG] Processing coverage...",
                        "[DEBUG] Closing database..."]


NO_DSID = "[ERROR] Chart file holds no data set identification (DSID), nothing written: "


@pytest.mark.parametrize("kind, line", [
    ("text", NO_DSID),
    ("png", NO_DSID),
    ("empty", NO_DSID),
    ("directory", "[ERROR] Chart file is a directory, not a cell: "),
    ("fifo", "[ERROR] Chart file is a FIFO, not a cell: "),
])
def test_a_file_that_is_not_a_cell_is_no_chart(tmp_path, resources, cells, capfd, kind, line):
    not_a_cell = tmp_path / "NOTACELL.000"
    if kind == "text":
        not_a_cell.write_text("certainly not an ISO 8211 file\n" * 3)
    elif kind == "png":
        not_a_cell.write_bytes(b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(range(64)))
    elif kind == "empty":
        not_a_cell.write_bytes(b"")
    elif kind == "directory":
        not_a_cell.mkdir()
    else:
        os.mkfifo(not_a_cell)
    db = tmp_path / "n.sqlite"
    _, out, _ = run(capfd, str(db), [str(not_a_cell), cells[0]], resources)
    assert [entry for entry in out if entry.startswith("[ERROR]")] == [line + str(not_a_cell)]
    assert f"[DEBUG] Loading chart file (2/2): {cells[0]}" in out
    assert sum(entry.startswith("[DEBUG] Processing") for entry in out) == 8
    with sqlite3.connect(db) as connection:
        assert connection.execute("SELECT CHART_NAME FROM CHART_FILE_NAME").fetchall() == [("QV000001.000",)]


@pytest.mark.parametrize("separator", ["", "/"])
def test_check_resource_folder_finds_the_files_with_or_without_separator(resources, separator):
    assert _qorvel_core.check_resource_folder(resources + separator) == ""
    assert qorvel.check_resource_folder is _qorvel_core.check_resource_folder


def test_a_faulty_catalogue_is_one_line_and_no_chart(tmp_path, resources, cells, capfd):
    catalogue = f"{resources}/s57attributes.csv"
    with open(catalogue, "w") as file:
        file.write("Code,Attribute,Acronym\n87,Depth range value 1,DRVAL1\n")
    fault = f"{catalogue} line 2: not a catalogue line (code,name,acronym,...)"
    assert _qorvel_core.check_resource_folder(resources) == fault
    result, out, _ = run(capfd, str(tmp_path / "c.sqlite"), cells, resources)
    assert result is None
    assert out[-1] == f"[ERROR] Catalogue file {fault}"
    assert not any("Loading chart file" in line or line.startswith("[DEBUG] Closing") for line in out)


@pytest.mark.parametrize("case", ["missing folder", "not a database"])
def test_a_database_that_cannot_be_opened_stops_the_batch_with_one_line(tmp_path, resources, cells, capfd, case):
    if case == "missing folder":
        db, reason = tmp_path / "no" / "such" / "dir" / "x.sqlite", "unable to open database file"
    else:
        db, reason = tmp_path / "notes.sqlite", "file is not a database"
        db.write_text("these are notes, not a database\n" * 10)
    result, out, _ = run(capfd, str(db), cells[:2], resources)
    assert result is None
    assert out == [f"[DEBUG] Preparing spatial database: {db}", f"[ERROR] Cannot open database {db}: {reason}"]
    outcome = qorvel.convert_charts(str(db), cells[:2], resources)
    capfd.readouterr()
    assert outcome["stopped"] == f"cannot open the database {db}: {reason}"
    assert outcome["failed"] == [] and outcome["written"] == [] and outcome["skipped"] == []
    assert db.exists() == (case == "not a database")


def test_convert_charts_tells_what_became_of_each_file(tmp_path, resources, cells, capfd):
    missing = str(tmp_path / "missing.000")
    outcome = qorvel.convert_charts(str(tmp_path / "out.sqlite"), [cells[0], missing, cells[1]], resources)
    capfd.readouterr()
    assert outcome == {"written": [cells[0], cells[1]], "unchanged": [], "replaced": [], "older": [], "cancelled": [],
                       "incomplete": [], "failed": [], "stopped": "", "updates_applied": [],
                       "skipped": [{"path": missing, "reason": "does not exist or cannot be read"}],
                       "exchange_sets": {"catalogues": 0, "listed": 0, "checked": 0, "crc_mismatches": 0,
                                         "missing": 0, "not_listed": 0},
                       "exchange_set_files": []}
    stopped = qorvel.convert_charts(str(tmp_path / "out.sqlite"), cells, "")
    capfd.readouterr()
    assert stopped["stopped"] == "resource folder does not exist: " and stopped["written"] == []


def test_shared_cells_load_without_loader_errors(tmp_path, shared_enc, gdal_data, capfd):
    cells = sorted(str(p) for p in shared_enc.rglob("*.000"))
    _, out, err = run(capfd, str(tmp_path / "shared.sqlite"), cells, gdal_data + "/")
    assert err == ""
    assert sum(line.startswith("[DEBUG] Loading chart file") for line in out) == len(cells)


@pytest.mark.parametrize("schema, plain", [
    ("enc", "enc"), ("Charts_2", "charts_2"), ("_x$1", "_x$1"), ("a" * 63, "a" * 63),
    ("", None), ("2charts", None), ("$x", None), ("a-b", None), ("a b", None), ("a" * 64, None),
    ("kart\u00e9", None), ("enc\udcff", None),  # a name of bytes that are not UTF-8, as argv gives it
])
def test_a_schema_name_is_plain_as_postgresql_takes_it_unquoted(schema, plain):
    assert _qorvel_core.plain_schema_name(schema) == plain


@pytest.mark.parametrize("path, postgres", [
    ("postgresql://user@host/db", True), ("postgres:///charts?host=/tmp", True), (b"postgresql://h/d", True),
    ("charts.sqlite", False), ("POSTGRESQL://h/d", False), ("dir/postgresql://x", False), ("out\udcff.sqlite", False),
])
def test_a_connection_uri_names_a_postgis_database(path, postgres):
    assert _qorvel_core.is_postgres_uri(path) is postgres


@pytest.mark.parametrize("path, number, base", [
    ("enc/CELL.001", 1, "enc/CELL.000"), ("cell.999", 999, "cell.000"), ("CELL.000", None, "CELL.000"),
    ("CELL.0001", None, "CELL.0001"), ("CELL.00a", None, "CELL.00a"), ("charts.001/CELL", None, "charts.001/CELL"),
    ("d\udcff/CELL.002", 2, "d\udcff/CELL.000"),  # a folder of bytes that are not UTF-8 is the same folder again
])
def test_an_update_file_names_its_base_cell(path, number, base):
    assert _qorvel_core.update_file_number(path) == number
    assert _qorvel_core.base_cell_path(path) == base
