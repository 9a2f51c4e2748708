import os
import re
import shutil
import signal
import subprocess
import uuid
from pathlib import Path

import pytest
from backends import file_output, postgis_output

from qorvel.samplecell import write_sample_cells

SHARED_ENC = Path(__file__).resolve().parents[2].parent / "shared" / "data" / "enc"
# The boxes of the charted database's two charts: west, south, east, north.
COASTAL_BOX = (-71.0, 42.2, -70.6, 42.6)
HARBOUR_BOX = (-70.9, 42.3, -70.8, 42.4)
RULE_ACRONYMS = Path(__file__).resolve().parents[2] / "src" / "catalogue" / "RuleAcronyms.cpp"


def acronyms_the_rules_name(function: str) -> list[str]:
    """The acronyms that the converter's function of that name lists: those a catalogue must give."""
    body = RULE_ACRONYMS.read_text().split(function + "()", 1)[1].split("};", 1)[0]
    return re.findall(r'"([A-Z0-9_]{6})"', body)


def whole_catalogue(header: str, entries: list[tuple[int, str]], needed: list[str]) -> str:
    """The entries under their codes, then every other needed acronym under a spare code."""
    given = {acronym for _, acronym in entries}
    spare = [name for name in needed if name not in given]
    # As in the real catalogue files, further columns follow the acronym.
    lines = [header] + [f"{code},Entry,{acronym},X" for code, acronym in entries]
    lines += [f"{30000 + index},Spare,{acronym},X" for index, acronym in enumerate(spare)]
    return "\n".join(lines) + "\n"


@pytest.fixture
def resources(tmp_path):
    """A resource folder with whole catalogue files, the sample cells' entries under their codes,
    given without a trailing separator."""
    folder = tmp_path / "res"
    folder.mkdir()
    (folder / "s57objectclasses.csv").write_text(whole_catalogue(
        "Code,ObjectClass,Acronym,Primitives",
        [(17, "BOYLAT"), (30, "COALNE"), (42, "DEPARE"), (71, "LNDARE"), (129, "SOUNDG")],
        acronyms_the_rules_name("ObjectClassesTheRulesName")))
    (folder / "s57attributes.csv").write_text(whole_catalogue(
        "Code,Attribute,Acronym,Attributetype",
        [(87, "DRVAL1"), (88, "DRVAL2"), (116, "OBJNAM")],
        acronyms_the_rules_name("AttributesTheRulesName")))
    return str(folder)


@pytest.fixture
def cells(tmp_path):
    return write_sample_cells(tmp_path / "cells", count=3)


def ctrl_c_as_from_a_terminal():
    """A child's preexec_fn: SIGINT back to its default, which Python then turns into KeyboardInterrupt. A test
    run started with SIGINT ignored (nohup, a script's background job) hands the ignoring on to its children,
    and subprocess does not undo it."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


@pytest.fixture
def ctrl_c_raises():
    """In this process, SIGINT raises KeyboardInterrupt for the test's length, however the test run was started
    (with SIGINT ignored, Python never installs that handler)."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@pytest.fixture(scope="session")
def shared_enc():
    if not SHARED_ENC.is_dir():
        pytest.skip(f"no shared cells at {SHARED_ENC}")
    return SHARED_ENC


@pytest.fixture(scope="session")
def gdal_data():
    from qorvel.cli import gdal_data_folder

    folder = gdal_data_folder()
    if folder is None:
        pytest.skip("GDAL's catalogue files not found")
    return folder


@pytest.fixture(scope="session")
def charted(tmp_path_factory, gdal_data):
    """A database of a coastal chart and a harbour chart inside it, with their coverage, so that they have tiles
    (the sample cells have none): each a depth area and one sounding. Shared by the tests, which only read it."""
    from qorvel import convert_charts
    from qorvel.samplecell import chart_cell

    folder = tmp_path_factory.mktemp("charted")
    cells = []
    for name, scale, band, box, depths in [("QC000001.000", 180000, 3, COASTAL_BOX, ("20", "50")),
                                           ("QH000001.000", 12000, 5, HARBOUR_BOX, ("0", "10"))]:
        path = folder / name
        path.write_bytes(chart_cell(name, scale, band, box, depths, [(-70.85, 42.35, 3.5, "")]))
        cells.append(str(path))
    database = folder / "charts.sqlite"
    assert convert_charts(str(database), cells, gdal_data)["written"] == cells
    return database


@pytest.fixture
def chromium():
    """Skips the test where the preview cannot drive a browser (Chromium, chromedriver or selenium missing)."""
    from qorvel.view.browser import PictureError, installed_browser

    try:
        installed_browser()
    except PictureError as error:
        pytest.skip(str(error))


@pytest.fixture(scope="session")
def server():
    """The PostgreSQL test server's connection URI (QORVEL_TEST_PG, started by scripts/dev test). Without a server
    or psycopg the PostGIS tests are skipped, and fail where the test command requires them
    (QORVEL_REQUIRE_POSTGIS)."""
    required = bool(os.environ.get("QORVEL_REQUIRE_POSTGIS"))
    try:
        import psycopg
    except ImportError:
        if required:
            raise
        pytest.skip("psycopg is not installed (pip install 'qorvel[postgis]')")
    uri = os.environ.get("QORVEL_TEST_PG", "")
    if not uri:
        message = "no PostgreSQL test server: QORVEL_TEST_PG is not set (scripts/dev test starts one)"
        if required:
            pytest.fail(message)
        pytest.skip(message)
    try:
        psycopg.connect(uri).close()
    except psycopg.Error as error:
        pytest.fail(f"the PostgreSQL test server at QORVEL_TEST_PG does not answer: {error}")
    return uri


@pytest.fixture
def schema(server):
    """A schema of the test's own, dropped afterwards."""
    import psycopg
    from psycopg import sql

    name = "t_" + uuid.uuid4().hex[:12]
    yield name
    with psycopg.connect(server, autocommit=True) as connection:
        connection.execute(sql.SQL("DROP SCHEMA IF EXISTS {} CASCADE").format(sql.Identifier(name)))


@pytest.fixture(params=["spatialite", "geopackage", "postgis"])
def output(request, tmp_path):
    """The database a test converts into, of each backend in turn: a new SpatiaLite file, a new GeoPackage, a
    schema of its own on the PostgreSQL test server."""
    if request.param == "postgis":
        return postgis_output(request.getfixturevalue("server"), request.getfixturevalue("schema"))
    return file_output(request.param, tmp_path / ("out.gpkg" if request.param == "geopackage" else "out.sqlite"))


def has_spatialite_module():
    return shutil.which("sqlite3") is not None


def read_only_for_sqlite(folder):
    """A prefix that runs a command while the folder is read-only for it. Root is not held back
    by permissions: for root the folder is bound read-only onto itself in a mount namespace of the
    command's own, as SQLite meets a read-only disk; others get a folder without write permission."""
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o444)
    os.chmod(folder, 0o555)
    if os.geteuid() != 0:
        return []
    mount = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'
    prefix = ["unshare", "--mount", "sh", "-c", mount, folder]
    probe = subprocess.run(prefix + ["touch", os.path.join(folder, "probe")], capture_output=True)
    if probe.returncode == 0 or os.path.exists(os.path.join(folder, "probe")):
        pytest.skip("no way to make a folder read-only for root here (unshare and mount are not allowed)")
    return prefix
