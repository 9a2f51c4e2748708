"""The PostGIS backend against a PostgreSQL server (QORVEL_TEST_PG, started by scripts/dev test): the same
rows as SpatiaLite, cell for cell; a chart whole or absent after a refused row, with the failure counted; new
versions replacing rows in place; no password printed; a vector tile served straight from the tiled table. A kill
mid-chart and two writers at once are met in test_faults.py, by every backend alike."""

import os
import subprocess
import sys
import uuid
from pathlib import Path

import pytest
from backends import (TABLES, convert_child, postgis_registered, postgis_rows, spatialite_reference,
                      write_grid_cells, write_text_cells)

from qorvel import convert_charts, convert_tiled_areas
from qorvel.database import SUMMARY_TABLES, chart_rows, format_summary, postgis_chart_rows

try:
    import psycopg
    from psycopg import sql
except ImportError:
    # The test command installs it and requires these tests; elsewhere they are skipped without it.
    if os.environ.get("QORVEL_REQUIRE_POSTGIS"):
        raise
    pytest.skip("psycopg is not installed (pip install 'qorvel[postgis]')", allow_module_level=True)

LEVEL_TABLES = [table for table in TABLES if table["geometry_type"] is not None and not table["tiled"]]


def with_password(uri, password):
    """The URI with a user and password in it (the test server trusts local connections and ignores it)."""
    user = os.environ.get("USER") or __import__("getpass").getuser()
    return uri.replace("postgresql://", f"postgresql://{user}:{password}@", 1)


# On three threads the geometries are encoded by the preparing threads, two charts at once.
@pytest.mark.parametrize("threads", [1, 3])
def test_every_shared_cell_gives_the_same_rows_in_postgis_and_spatialite(tmp_path, server, schema, shared_enc,
                                                                         gdal_data, threads):
    cells = sorted(str(path) for path in shared_enc.rglob("*.000"))
    result = convert_charts(server, cells, gdal_data, schema=schema, threads=threads)
    assert result["written"] == cells and not result["failed"], result
    assert convert_tiled_areas(server, cells, gdal_data, schema=schema, threads=threads)["written"] == cells
    expected = spatialite_reference(tmp_path, cells, gdal_data, tiled=True)
    got = postgis_rows(server, schema)
    assert set(got) == set(expected)
    for table in expected:
        assert len(got[table]) == len(expected[table]), table
        assert got[table] == expected[table], table
    assert sum(len(rows) for rows in got.values()) > 10000


def test_the_text_tables_hold_the_same_rows_as_spatialite(tmp_path, server, schema):
    cells, resources = write_text_cells(tmp_path / "cells")
    assert convert_charts(server, cells, resources, schema=schema)["written"] == cells
    got = postgis_rows(server, schema)
    assert got == spatialite_reference(tmp_path, cells, resources)
    # The text as it was written: its line end, its letters past ASCII.
    assert got["TEXT_FILE_10"] == [("QT000001.000", "NOTE1.TXT", "Keep clear \u2013 caf\u00e9\r\n")]
    assert len(got["FEATURE_TEXT_10"]) == 3


def test_tables_have_typed_geometry_columns_gist_indexes_and_unique_keys(tmp_path, server, schema, resources):
    cells = write_grid_cells(tmp_path / "cells", 1, size=5)
    assert convert_charts(server, cells, resources, schema=schema)["written"] == cells
    assert convert_tiled_areas(server, cells, resources, schema=schema)["written"] == cells
    with psycopg.connect(server) as db:
        columns = {row[0]: (row[1], row[2], row[3]) for row in db.execute(
            "SELECT f_table_name, type, coord_dimension, srid FROM geometry_columns WHERE f_table_schema = %s",
            (schema,))}
        indexes = [row[0] for row in db.execute("SELECT indexdef FROM pg_indexes WHERE schemaname = %s", (schema,))]
    for table in TABLES:
        name = table["name"].lower()
        keys = ", ".join(column.lower() for column in table["key_columns"])
        assert any("UNIQUE" in index and f".{name} " in index and f"({keys})" in index for index in indexes), name
        if table["geometry_type"] is None:
            # The registry and the text tables: plain tables, no geometry and no spatial index.
            assert name not in columns, name
            assert not any(f".{name} USING gist" in index for index in indexes), name
            continue
        assert columns[name] == (table["geometry_type"].replace("POINTZ", "POINT"), table["dimensions"], 4326)
        assert any(f".{name} USING gist (geometry)" in index for index in indexes), name


def geometry_tables_without_their_gist_index(uri, schema):
    """The schema's geometry tables that have no GiST index on their geometry, and how many it has."""
    with psycopg.connect(uri) as db:
        tables = {row[0] for row in db.execute(
            "SELECT f_table_name FROM geometry_columns WHERE f_table_schema = %s", (schema,))}
        indexed = {row[0] for row in db.execute(
            "SELECT tablename FROM pg_indexes WHERE schemaname = %s AND indexdef LIKE '%% USING gist (geometry)'",
            (schema,))}
    return sorted(tables - indexed), len(tables)


def refuse_chart_in_depth_areas(uri, schema, chart_name):
    """A trigger that refuses the chart's rows in the depth table, which a chart before it made."""
    with psycopg.connect(uri, autocommit=True) as db:
        db.execute(sql.SQL("SET search_path TO {}, public").format(sql.Identifier(schema)))
        db.execute("CREATE FUNCTION refuse_chart() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                   f"IF (SELECT chart_name FROM chart_file_name WHERE chart_uid = NEW.chartid) = '{chart_name}' "
                   "THEN RAISE EXCEPTION 'refused for the test'; END IF; RETURN NEW; END $$")
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON area_depare_10 FOR EACH ROW EXECUTE FUNCTION refuse_chart()")


class StopTheBatch(Exception):
    pass


@pytest.mark.parametrize("ending", ["whole", "stopped after its first chart", "its second chart failing"])
def test_a_batch_leaves_every_geometry_table_it_made_with_its_gist_index(tmp_path, server, schema, resources,
                                                                        ending):
    cells = write_grid_cells(tmp_path / "cells", 3, size=10)

    # After the first chart, which made the tables, and before the second.
    def after_chart(chart):
        if chart["index"] == 1 and ending == "stopped after its first chart":
            raise StopTheBatch()
        if chart["index"] == 1 and ending == "its second chart failing":
            refuse_chart_in_depth_areas(server, schema, "QG000002.000")
    if ending == "stopped after its first chart":
        with pytest.raises(StopTheBatch):
            convert_charts(server, cells, resources, schema=schema, progress=after_chart)
        kept = cells[:1]
    else:
        result = convert_charts(server, cells, resources, schema=schema, progress=after_chart)
        kept = result["written"]
        assert kept == (cells if ending == "whole" else [cells[0], cells[2]]), result
    assert postgis_registered(server, schema) == [os.path.basename(cell) for cell in kept]
    unindexed, tables = geometry_tables_without_their_gist_index(server, schema)
    assert unindexed == [] and tables == len(LEVEL_TABLES)


def test_a_refused_row_rolls_its_chart_back_is_counted_and_fails_the_exit_status(tmp_path, server, schema,
                                                                                   resources):
    cells = write_grid_cells(tmp_path / "cells", 3, size=10)
    assert convert_charts(server, cells[:1], resources, schema=schema)["written"] == cells[:1]
    # The depth table refuses the rows of the second chart, after the tables before it took theirs.
    with psycopg.connect(server, autocommit=True) as db:
        db.execute(sql.SQL("SET search_path TO {}, public").format(sql.Identifier(schema)))
        db.execute("CREATE FUNCTION refuse_second() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                   "IF (SELECT chart_name FROM chart_file_name WHERE chart_uid = NEW.chartid) = 'QG000002.000' "
                   "THEN RAISE EXCEPTION 'refused for the test'; END IF; RETURN NEW; END $$")
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON area_depare_10 FOR EACH ROW EXECUTE FUNCTION refuse_second()")
    child = convert_child(server, cells[1:], resources, ["--schema", schema])
    out, err = child.communicate(timeout=120)
    assert child.returncode == 1, out[-2000:] + err
    failures = [line for line in out.splitlines() if "not written, rolled back" in line]
    assert len(failures) == 1, failures
    assert failures[0].startswith("[ERROR] Chart QG000002.000 not written, rolled back: area_depare_10: "
                                  "ERROR:  refused for the test; CONTEXT:  PL/pgSQL function refuse_second()")
    assert f"failed: {cells[1]}" in out
    assert postgis_registered(server, schema) == ["QG000001.000", "QG000003.000"]
    assert postgis_rows(server, schema) == spatialite_reference(tmp_path, [cells[0], cells[2]], resources)


def test_new_editions_replace_rows_in_place_and_older_ones_are_skipped(tmp_path, server, schema, resources):
    old = write_grid_cells(tmp_path / "edition1", 2, size=20)
    assert convert_charts(server, old, resources, schema=schema)["written"] == old
    newer = write_grid_cells(tmp_path / "edition2", 1, size=30, edition="2")
    assert convert_tiled_areas(server, old, resources, schema=schema)["written"] == old
    result = convert_charts(server, newer, resources, schema=schema)
    assert result["replaced"] == newer
    assert postgis_registered(server, schema) == ["QG000001.000", "QG000002.000"]
    assert convert_charts(server, old[:1], resources, schema=schema)["older"] == old[:1]
    # The tiled pieces of the old edition went with it; the registry says edition 2.
    expected = spatialite_reference(tmp_path, [newer[0], old[1]], resources)
    expected["AREA_DEPARE_TILED_10"] = [row for row in spatialite_reference(tmp_path, old, resources, tiled=True)
                                        ["AREA_DEPARE_TILED_10"] if row[0] == "QG000002.000"]
    got = postgis_rows(server, schema)
    assert {table: got[table] for table in expected} == expected
    cancelled = write_grid_cells(tmp_path / "edition0", 1, size=5, edition="0")
    assert convert_charts(server, cancelled, resources, schema=schema)["cancelled"] == cancelled
    assert all(row[0] != "QG000001.000" for table in LEVEL_TABLES for row in postgis_rows(server, schema)[table["name"]])
    # What the summary reads through the converter's own connection is what psycopg reads.
    got = postgis_rows(server, schema)
    counted = {(chart.name, table): count for chart in postgis_chart_rows(server, schema)
               for table, count in chart.rows.items()}
    assert counted == {(name, table): sum(1 for row in got[table] if row[0] == name)
                       for name in postgis_registered(server, schema) for table, _ in SUMMARY_TABLES if table in got}


def test_a_schema_made_before_bands_scales_and_coverage_gets_them_on_its_next_batch(tmp_path, server, schema,
                                                                                    resources):
    old = write_grid_cells(tmp_path / "edition1", 1, size=10)
    assert convert_charts(server, old, resources, schema=schema)["written"] == old
    assert convert_tiled_areas(server, old, resources, schema=schema)["written"] == old
    # The schema as an older converter left it: no band, no minimum scales, no coverage table.
    with psycopg.connect(server, autocommit=True) as db:
        db.execute(sql.SQL("ALTER TABLE {} DROP COLUMN intu").format(sql.Identifier(schema, "chart_file_name")))
        for table in TABLES:
            if "SCAMIN" in [name for name, _ in table["columns"]]:
                db.execute(sql.SQL("ALTER TABLE {} DROP COLUMN scamin").format(
                    sql.Identifier(schema, table["name"].lower())))
        db.execute(sql.SQL("DROP TABLE {}").format(sql.Identifier(schema, "area_coverage_10")))
    newer = write_grid_cells(tmp_path / "edition2", 2, size=12, edition="2")
    result = convert_charts(server, newer, resources, schema=schema)
    assert (result["replaced"], result["written"], result["failed"]) == (newer[:1], newer[1:], []), result
    assert convert_tiled_areas(server, newer, resources, schema=schema)["failed"] == []
    # Every table has its columns again, and the rows of both charts are what a new schema holds.
    assert postgis_rows(server, schema) == spatialite_reference(tmp_path, newer, resources, tiled=True)


def test_the_summary_reads_the_same_chart_rows_from_either_backend(tmp_path, server, schema, resources):
    cells = write_grid_cells(tmp_path / "cells", 2, size=5)
    database = str(tmp_path / "charts.sqlite")
    for target, in_schema in ((database, "public"), (server, schema)):
        assert convert_charts(target, cells, resources, schema=in_schema)["written"] == cells
        assert convert_tiled_areas(target, cells, resources, schema=in_schema)["written"] == cells
    spatialite = chart_rows(database)
    assert [chart.name for chart in spatialite] == ["QG000001.000", "QG000002.000"]
    assert any(count > 0 for chart in spatialite for count in chart.rows.values())
    assert chart_rows(server, schema) == spatialite
    assert format_summary(chart_rows(server, schema)) == format_summary(spatialite)


def test_update_files_replace_a_base_only_chart_in_place(tmp_path, server, schema, shared_enc, gdal_data):
    cells = [str(shared_enc / "s58" / name / "ENC_ROOT" / f"{name}.000") for name in ("AA400008", "AA400011")]
    assert convert_charts(server, cells, gdal_data, schema=schema)["written"] == cells
    result = convert_charts(server, cells, gdal_data, apply_updates=True, schema=schema)
    assert result["replaced"] == cells
    assert postgis_rows(server, schema) == spatialite_reference(tmp_path, cells, gdal_data, apply_updates=True)


def test_the_password_is_never_printed(tmp_path, server, schema, resources):
    secret = "s3cret-" + uuid.uuid4().hex[:8]
    cells = write_grid_cells(tmp_path / "cells", 1, size=5)
    uri = with_password(server, secret)
    written = subprocess.run([sys.executable, "-m", "qorvel", "convert", uri, *cells, "--resources", resources,
                              "--schema", schema, "--verbose"], capture_output=True, text=True, timeout=120)
    assert written.returncode == 0, written.stdout[-2000:] + written.stderr
    assert "[DEBUG] Preparing spatial database: PostgreSQL database qorvel_test on /" in written.stdout
    summary = subprocess.run([sys.executable, "-m", "qorvel", "summary", uri, "--schema", schema],
                             capture_output=True, text=True, timeout=60)
    assert summary.returncode == 0 and "QG000001.000" in summary.stdout
    # Without --verbose the server's set-up lines go to the log alone, the progress line names the cell.
    quiet_log = tmp_path / "quiet.log"
    quiet = subprocess.run([sys.executable, "-m", "qorvel", "convert", uri, *cells, "--resources", resources,
                            "--schema", schema, "--log", str(quiet_log)], capture_output=True, text=True, timeout=120)
    assert quiet.returncode == 0, quiet.stdout[-2000:] + quiet.stderr
    assert quiet.stdout.splitlines()[0] == f"[1/1] converting {cells[0]}: unchanged, 2064 rows"
    assert "version" not in quiet.stdout
    assert "PostGIS version: " in quiet_log.read_text() and secret not in quiet_log.read_text()
    # A database that is not there: the failure names host and database, and still not the password.
    missing = uri.replace("/qorvel_test?", "/no_such_database?")
    log = tmp_path / "convert.log"
    failed = subprocess.run([sys.executable, "-m", "qorvel", "convert", missing, *cells, "--resources", resources,
                             "--log", str(log)], capture_output=True, text=True, timeout=120)
    # Said once, before any chart, and the batch stops there.
    assert failed.returncode == 2 and failed.stdout == ""
    assert failed.stderr.startswith("qorvel: cannot connect to the PostgreSQL database no_such_database on /")
    assert "no_such_database\" does not exist" in failed.stderr and len(failed.stderr.splitlines()) == 1
    assert "[ERROR] Cannot open database PostgreSQL database no_such_database on /" in log.read_text()
    assert "[DEBUG] Preparing spatial database: PostgreSQL database no_such_database on /" in log.read_text()
    assert secret not in log.read_text()
    unread = subprocess.run([sys.executable, "-m", "qorvel", "summary", missing], capture_output=True, text=True,
                            timeout=60)
    assert unread.returncode == 1 and unread.stderr.startswith("qorvel: cannot connect to the PostgreSQL database "
                                                               "no_such_database on /")
    for run in (written, summary, quiet, failed, unread):
        assert secret not in run.stdout + run.stderr


# The command line as a plain install runs it: psycopg, of the postgis extra, cannot be imported.
WITHOUT_PSYCOPG = "import sys; sys.modules['psycopg'] = None; from qorvel.cli import main; sys.exit(main(sys.argv[1:]))"


def qorvel_without_psycopg(*args):
    return subprocess.run([sys.executable, "-c", WITHOUT_PSYCOPG, *args], capture_output=True, text=True,
                          timeout=300)


def summary_table(convert_output):
    """The summary table that convert prints after its progress lines and before its counts."""
    return convert_output.rstrip().split("\n\n")[1]


def test_convert_and_summary_need_no_psycopg(tmp_path, server, schema, resources):
    cells = write_grid_cells(tmp_path / "cells", 3, size=10)
    log = str(tmp_path / "convert.log")
    common = ["--resources", resources, "--schema", schema, "--tiled", "--log", log]
    # New charts; then one of them again, unchanged, beside a new one: the summary shows every registered chart.
    for batch in (cells[:2], cells[1:]):
        converted = qorvel_without_psycopg("convert", server, *batch, *common)
        assert converted.returncode == 0 and converted.stderr == "", converted.stdout[-2000:] + converted.stderr
        summary = subprocess.run([sys.executable, "-m", "qorvel", "summary", server, "--schema", schema],
                                 capture_output=True, text=True, timeout=60)
        assert summary.returncode == 0, summary.stderr
        assert summary_table(converted.stdout) == summary.stdout.rstrip().split("\n\n")[0]
    lines = summary.stdout.splitlines()
    assert [line.split()[1] for line in lines[2:5]] == ["QG000001.000", "QG000002.000", "QG000003.000"]
    assert lines[6].split()[:2] == ["3", "charts"] and int(lines[6].split()[-1]) > 3 * 2000
    assert "cells: 1 converted, 0 replaced, 1 up to date, 0 skipped with errors, 0 cancelled" in converted.stdout
    # summary needs no psycopg either.
    unread = qorvel_without_psycopg("summary", server, "--schema", schema)
    assert unread.returncode == 0 and unread.stdout == summary.stdout, unread.stderr
    # A database that cannot be reached: one line names it, before any chart.
    missing = server.replace("/qorvel_test?", "/no_such_database?")
    failed = qorvel_without_psycopg("convert", missing, *cells[:1], *common)
    assert failed.returncode == 2 and "Traceback" not in failed.stderr
    assert failed.stderr.startswith("qorvel: cannot connect to the PostgreSQL database no_such_database on /")
    assert len(failed.stderr.splitlines()) == 1 and failed.stdout == ""


def test_a_schema_name_that_is_no_plain_identifier_is_refused(tmp_path, server, resources):
    cells = write_grid_cells(tmp_path / "cells", 1, size=5)
    result = convert_charts(server, cells, resources, schema='x"; DROP TABLE y; --')
    assert result["written"] == [] and result["stopped"].startswith("schema name is not a plain identifier")
    refused = subprocess.run([sys.executable, "-m", "qorvel", "convert", server, *cells, "--resources", resources,
                              "--schema", "1abc"], capture_output=True, text=True, timeout=60)
    assert refused.returncode == 2 and "schema name is not a plain identifier" in refused.stderr


def read_varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def protobuf_fields(data):
    """(field number, wire type, value) of a protocol buffer message; length-delimited values as bytes."""
    at = 0
    while at < len(data):
        key, at = read_varint(data, at)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, at = read_varint(data, at)
        elif wire == 1:
            value, at = data[at:at + 8], at + 8
        elif wire == 2:
            size, at = read_varint(data, at)
            value, at = data[at:at + size], at + size
        elif wire == 5:
            value, at = data[at:at + 4], at + 4
        else:
            raise ValueError(f"wire type {wire}")
        yield number, wire, value


def mvt_layers(tile):
    """Per layer name: its feature count, its keys and its double values."""
    import struct
    layers = {}
    for number, _, layer in protobuf_fields(tile):
        assert number == 3
        fields = list(protobuf_fields(layer))
        name = next(value for n, _, value in fields if n == 1).decode()
        values = [struct.unpack("<d", inner)[0] for n, _, value in fields if n == 4
                  for m, _, inner in protobuf_fields(value) if m == 3]
        layers[name] = (sum(1 for n, _, _ in fields if n == 2),
                        [value.decode() for n, _, value in fields if n == 3], values)
    return layers


README = Path(__file__).resolve().parents[2] / "README.md"


def readme_tile_query():
    """The README's vector-tile query, its :z, :x and :y as psycopg's named placeholders."""
    block = README.read_text().split("```sql\n", 1)[1].split("```", 1)[0]
    assert "ST_AsMVT(" in block and "ST_AsMVTGeom(" in block
    for name in "zxy":
        block = block.replace(f":{name}", f"%({name})s")
    return block


def test_a_vector_tile_is_served_straight_from_the_tiled_depth_areas(tmp_path, server, schema, resources):
    cells = write_grid_cells(tmp_path / "cells", 1, size=8)
    assert convert_tiled_areas(server, cells, resources, schema=schema)["written"] == cells
    with psycopg.connect(server) as db:
        db.execute(sql.SQL("SET search_path TO {}, public").format(sql.Identifier(schema)))
        # A tile of the pieces' own level that holds depth areas; its row counted from the south.
        level, x, y_south = db.execute("SELECT tile_level, tile_x, tile_y FROM area_depare_tiled_10 "
                                       "ORDER BY tile_x, tile_y LIMIT 1").fetchone()
        y = (1 << level) - 1 - y_south
        # The pieces that cover part of the tile; those beside it only touch its edge.
        expected = db.execute("SELECT drval1 FROM area_depare_tiled_10 WHERE ST_Area(ST_Intersection("
                              "ST_Transform(geometry, 3857), ST_TileEnvelope(%s, %s, %s))) > 0",
                              (level, x, y)).fetchall()
        tile = bytes(db.execute(readme_tile_query(), {"z": level, "x": x, "y": y}).fetchone()[0])
    assert expected and tile
    count, keys, values = mvt_layers(tile)["depth"]
    assert count == len(expected)
    assert set(keys) == {"drval1", "drval2"}
    assert {row[0] for row in expected} <= set(values)
