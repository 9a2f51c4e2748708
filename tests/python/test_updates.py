"""Keeping a database current: update files applied beside their base cells, a base-only database
brought up to date in place, reruns that add nothing, and --no-updates."""

import sqlite3
import subprocess
import sys

import pytest

from qorvel import convert_charts, table_descriptions

# Shared S-58 cells with update files: AA400008.001 and AA400011.001 apply, AA400010.001 is refused
# whole (it modifies an edge with a record version that does not follow the stored one).
UPDATED = ["AA400008", "AA400011", "AA400010"]


@pytest.fixture
def updated_cells(shared_enc):
    return [str(shared_enc / "s58" / name / "ENC_ROOT" / f"{name}.000") for name in UPDATED]


def every_row(database):
    """Every table's rows, each chart's under its name, without the numbers the database gives rows."""
    with sqlite3.connect(database) as db:
        names = dict(db.execute("SELECT CHART_UID, CHART_NAME FROM CHART_FILE_NAME"))
        present = {row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        rows = {}
        for table in (t["name"] for t in table_descriptions() if t["name"] in present):
            columns = [row[1] for row in db.execute(f"PRAGMA table_info({table})")
                       if row[1] not in ("PK_UID", "CHART_UID")]
            selected = db.execute(f"SELECT {', '.join(columns)} FROM {table}").fetchall()
            chart = columns.index("CHARTID") if "CHARTID" in columns else None
            rows[table] = sorted(tuple(names.get(v, v) if i == chart else v for i, v in enumerate(row))
                                 for row in selected)
        return rows


def test_a_base_only_database_updated_in_place_equals_a_fresh_conversion_with_updates(tmp_path, updated_cells,
                                                                                      gdal_data):
    fresh = str(tmp_path / "fresh.sqlite")
    result = convert_charts(fresh, updated_cells, gdal_data, apply_updates=True)
    assert result["updates_applied"] == ["AA400008.001", "AA400011.001"]
    assert result["written"] == updated_cells

    kept = str(tmp_path / "kept.sqlite")
    base = convert_charts(kept, updated_cells, gdal_data)
    assert base["updates_applied"] == [] and base["written"] == updated_cells
    assert every_row(kept) != every_row(fresh)
    again = convert_charts(kept, updated_cells, gdal_data, apply_updates=True)
    assert again["replaced"] == updated_cells[:2]
    assert again["updates_applied"] == ["AA400008.001", "AA400011.001"]
    assert every_row(kept) == every_row(fresh)

    # A rerun adds and changes nothing.
    before = every_row(fresh)
    rerun = convert_charts(fresh, updated_cells, gdal_data, apply_updates=True)
    assert rerun["replaced"] == [] and rerun["written"] == updated_cells
    assert rerun["unchanged"] == updated_cells and rerun["updates_applied"] == []
    assert every_row(fresh) == before


def test_update_files_stand_for_their_base_cell(tmp_path, updated_cells, gdal_data):
    update_file = updated_cells[0][:-3] + "001"
    result = convert_charts(str(tmp_path / "out.sqlite"), [update_file, updated_cells[0]], gdal_data,
                            apply_updates=True)
    assert result["written"] == [updated_cells[0]]
    assert result["updates_applied"] == ["AA400008.001"]


@pytest.mark.parametrize("updates", [True, False])
def test_convert_applies_updates_unless_told_not_to(tmp_path, updated_cells, gdal_data, updates):
    database = tmp_path / "out.sqlite"
    update_file = updated_cells[0][:-3] + "001"
    command = [sys.executable, "-m", "qorvel", "convert", str(database), update_file, "--resources", gdal_data]
    result = subprocess.run(command + ([] if updates else ["--no-updates"]), capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert ("updates applied: AA400008.001" in result.stdout) == updates
    # Run again, the chart is up to date: no update file is applied to anything.
    again = subprocess.run(command + ([] if updates else ["--no-updates"]), capture_output=True, text=True)
    assert again.returncode == 0 and "updates applied" not in again.stdout
    assert "cells: 0 converted, 0 replaced, 1 up to date," in again.stdout
    with sqlite3.connect(database) as db:
        assert db.execute("SELECT CHART_NAME, EDTN, UPDN FROM CHART_FILE_NAME").fetchall() == [
            ("AA400008.000", 1, 1 if updates else 0)]


def test_convert_stops_at_a_gap_and_names_the_missing_file(tmp_path, updated_cells):
    import shutil

    from qorvel.cli import gdal_data_folder

    base = updated_cells[0]
    (tmp_path / "cells").mkdir()
    shutil.copy(base, tmp_path / "cells" / "AA400008.000")
    shutil.copy(base[:-3] + "001", tmp_path / "cells" / "AA400008.001")
    shutil.copy(base[:-3] + "001", tmp_path / "cells" / "AA400008.003")  # AA400008.002 is not there
    database = tmp_path / "out.sqlite"
    result = subprocess.run([sys.executable, "-m", "qorvel", "convert", str(database), str(tmp_path / "cells"),
                             "--resources", gdal_data_folder() or ""], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert "Updates: update file AA400008.002 is missing; the updates after it are not applied" in result.stdout
    assert "updates applied: AA400008.001\n" in result.stdout
    with sqlite3.connect(database) as db:
        assert db.execute("SELECT EDTN, UPDN FROM CHART_FILE_NAME").fetchall() == [(1, 1)]


@pytest.mark.parametrize("verbose", [False, True])
def test_a_refused_update_file_is_a_line_on_the_console(tmp_path, updated_cells, gdal_data, verbose):
    refused = updated_cells[2]
    command = [sys.executable, "-m", "qorvel", "convert", str(tmp_path / "out.sqlite"), refused,
               "--resources", gdal_data] + (["--verbose"] if verbose else [])
    result = subprocess.run(command, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    line = ("Updates: AA400010.001 not applied, nor the 0 update file(s) after it: record 10 (edge record RCID 8): "
            "RVER 0 does not follow the stored version 1")
    # Under its cell's progress line, or as the converter says it with --verbose.
    assert (result.stderr if verbose else result.stdout).splitlines().count(line if verbose else "    " + line) == 1
    assert "updates applied" not in result.stdout
