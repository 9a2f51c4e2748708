"""The text files that features name, as `convert` stores them: the text decoded, which feature names which file,
one line for a missing file; the summary and the GeoPackage's validity untouched."""

import sqlite3
import subprocess
import sys
from pathlib import Path

import pytest
from backends import sqlite_rows, write_text_cells

DEBIAN_PYTHON = "/usr/bin/python3"
MISSING_LINE = "[WARNING] Chart QT000001.000: the text file GONE.TXT that its features name is not beside it"


def convert(database, cells, resources, *options):
    return subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), *cells,
                           "--resources", resources, *options],
                          capture_output=True, text=True, timeout=600)


def test_convert_stores_the_texts_says_a_missing_file_once_and_the_summary_reads_on(tmp_path):
    cells, resources = write_text_cells(tmp_path / "cells")
    database = tmp_path / "out.sqlite"
    converted = convert(database, cells, resources, "--verbose")
    assert converted.returncode == 0, converted.stderr
    assert converted.stdout.splitlines().count(MISSING_LINE) == 1
    with sqlite3.connect(database) as db:
        assert db.execute("SELECT CHARTID, FILE_NAME, TEXT FROM TEXT_FILE_10").fetchall() == [
            (1, "NOTE1.TXT", "Keep clear \u2013 caf\u00e9\r\n")]
        assert db.execute("SELECT CHARTID, RCID, OBJL, ATTRIBUTE, FILE_NAME FROM FEATURE_TEXT_10 "
                          "ORDER BY RCID").fetchall() == [(1, 101, 71, "TXTDSC", "NOTE1.TXT"),
                                                          (1, 102, 42, "TXTDSC", "GONE.TXT"),
                                                          (1, 103, 17, "TXTDSC", "NOTE1.TXT")]
    summary = subprocess.run([sys.executable, "-m", "qorvel", "summary", str(database)],
                             capture_output=True, text=True, timeout=600)
    assert summary.returncode == 0, summary.stderr
    assert "QT000001.000" in summary.stdout


def test_the_geopackage_holds_the_same_texts_and_gdal_validates_it(tmp_path):
    cells, resources = write_text_cells(tmp_path / "cells")
    spatialite = tmp_path / "out.sqlite"
    geopackage = tmp_path / "out.gpkg"
    assert convert(spatialite, cells, resources).returncode == 0
    assert convert(geopackage, cells, resources).returncode == 0
    expected = sqlite_rows(spatialite)
    got = sqlite_rows(geopackage)
    assert got == expected
    assert len(got["TEXT_FILE_10"]) == 1 and len(got["FEATURE_TEXT_10"]) == 3
    with sqlite3.connect(geopackage) as db:
        assert db.execute("SELECT table_name, data_type FROM gpkg_contents WHERE table_name LIKE '%TEXT%' "
                          "ORDER BY table_name").fetchall() == [("FEATURE_TEXT_10", "attributes"),
                                                                ("TEXT_FILE_10", "attributes")]
    if not Path(DEBIAN_PYTHON).is_file() or subprocess.run(
            [DEBIAN_PYTHON, "-c", "import osgeo_utils.samples.validate_gpkg"], capture_output=True).returncode:
        pytest.skip("GDAL's Python utilities are not installed (the Debian package python3-gdal)")
    validated = subprocess.run([DEBIAN_PYTHON, "-m", "osgeo_utils.samples.validate_gpkg", str(geopackage)],
                               capture_output=True, text=True, timeout=600)
    assert (validated.returncode, validated.stdout, validated.stderr) == (0, "", "")
