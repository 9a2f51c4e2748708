"""summary, preview and their errors, and the typed API, as a user meets them."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest
from conftest import read_only_for_sqlite


def qorvel(*args, **kwargs):
    return subprocess.run([sys.executable, "-m", "qorvel", *args], capture_output=True, text=True, **kwargs)


@pytest.fixture
def converted(tmp_path, cells, resources):
    db = tmp_path / "charts.sqlite"
    result = qorvel("convert", str(db), *cells[:2], "--resources", resources)
    assert result.returncode == 0, result.stderr
    return db, result


def test_convert_ends_with_the_summary_that_summary_prints_then_the_counts(converted):
    db, result = converted
    summary = qorvel("summary", str(db))
    assert summary.returncode == 0
    table, counts = result.stdout.rstrip().rsplit("\n\n", 1)
    assert table.endswith(summary.stdout.rstrip())
    assert counts.splitlines() == ["cells: 2 converted, 0 replaced, 0 up to date, 0 skipped with errors, 0 cancelled",
                                   f"log: {db}.log"]
    lines = summary.stdout.splitlines()
    assert lines[0].split() == ["uid", "chart", "scale", "fill", "outline", "marker", "depth", "land", "dredged",
                                "obstrn", "lines", "icons", "soundings", "coverage", "total"]
    # Each sample cell: one depth area, one land area, one coastline, one buoy, three soundings.
    assert lines[2].split() == ["1", "QV000001.000", "1:22,000", "0", "0", "0", "1", "1", "0", "0", "1", "1", "3", "0",
                                "7"]
    assert lines[3].split()[:3] == ["2", "QV000002.000", "1:22,000"]
    assert lines[5].split() == ["2", "charts", "0", "0", "0", "2", "2", "0", "0", "2", "2", "6", "0", "14"]


def test_summary_is_true_for_a_chart_that_failed_half_way(tmp_path, cells, resources):
    db = tmp_path / "half.sqlite"
    with open(cells[0], "rb") as file:
        data = file.read()
    broken = tmp_path / "BROKEN01.000"
    broken.write_bytes(data[: len(data) * 3 // 4])
    qorvel("convert", str(db), str(broken), "--resources", resources)
    lines = qorvel("summary", str(db)).stdout.splitlines()
    assert lines[2].split()[1] == "BROKEN01.000"


def test_preview_draws_a_picture(charted, tmp_path, chromium):
    out = tmp_path / "chart.png"
    env = {**os.environ, "XDG_CACHE_HOME": str(tmp_path / "cache")}
    result = qorvel("preview", str(charted), "--out", str(out), "--chart", "QC000001.000", env=env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == f"wrote {out}: 2 features, day palette, 1200x900"
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    for box in (["-70.845,42.305,-70.805,42.325"], ["-70.845", "42.305", "-70.805", "42.325"]):
        boxed = qorvel("preview", str(charted), "--out", str(out), "--bbox", *box, env=env)
        assert boxed.returncode == 0, boxed.stderr
        assert boxed.stdout.strip() == f"wrote {out}: 2 features, day palette, 1200x900"


@pytest.mark.parametrize("case", ["missing database", "not a database", "no chart tables", "cell not there",
                                  "not a cell", "empty folder", "bad bbox", "unknown chart"])
def test_bad_input_gives_one_line_and_a_failing_status(tmp_path, cells, resources, converted, case):
    db, _ = converted
    text_file = tmp_path / "notes.txt"
    text_file.write_text("hello\n")
    empty_db = tmp_path / "empty.sqlite"
    import sqlite3

    sqlite3.connect(empty_db).execute("CREATE TABLE t (x)").connection.commit()
    (tmp_path / "empty").mkdir()
    out = str(tmp_path / "x.png")
    commands = {
        "missing database": ("summary", str(tmp_path / "none.sqlite")),
        "not a database": ("summary", str(text_file)),
        "no chart tables": ("preview", str(empty_db), "--out", out),
        "cell not there": ("convert", str(tmp_path / "o.sqlite"), str(tmp_path / "NONE.000"), "--resources", resources),
        "not a cell": ("convert", str(tmp_path / "o.sqlite"), str(text_file), "--resources", resources),
        "empty folder": ("convert", str(tmp_path / "o.sqlite"), str(tmp_path / "empty"), "--resources", resources),
        "bad bbox": ("preview", str(db), "--out", out, "--bbox", "1,2,3"),
        "unknown chart": ("preview", str(db), "--out", out, "--chart", "NOPE.000"),
    }
    result = qorvel(*commands[case])
    assert result.returncode != 0
    assert "Traceback" not in result.stderr
    errors = result.stderr.strip().splitlines()
    assert len(errors) == 1 and errors[0].startswith("qorvel: "), result.stderr
    assert not (tmp_path / "o.sqlite").exists()


# A user's mistake, the status it exits with and the one line it gives: on standard error beginning "qorvel: ", or
# for what is no mistake on standard output. {tmp}, {db} (a converted database of the sample cells QV000001.000 and
# QV000002.000) and {cells} are filled in. None: nothing is said at all.
MISTAKES = [
    ("convert into a folder that is not there", ["convert", "{tmp}/no/such/dir/out.sqlite", "{cells}"], 2,
     "qorvel: cannot open the database {tmp}/no/such/dir/out.sqlite: no such folder {tmp}/no/such/dir"),
    ("convert into a file that is not a database", ["convert", "{tmp}/notes.txt", "{cells}"], 2,
     "qorvel: cannot open the database {tmp}/notes.txt: file is not a database"),
    ("convert into a PostGIS server out of reach", ["convert", "postgresql:///charts?host={tmp}/no-server", "{cells}"],
     2, "qorvel: cannot connect to the PostgreSQL database charts on {tmp}/no-server: "),
    ("preview into a folder that is not there", ["preview", "{db}", "--out", "{tmp}/no/such/dir/x.png"], 2,
     "qorvel: cannot write the picture {tmp}/no/such/dir/x.png: no such folder {tmp}/no/such/dir"),
    ("preview of a box where nothing lies", ["preview", "{db}", "--out", "{tmp}/x.png", "--bbox", "0,0,1,1"], 1,
     "qorvel: nothing lies within --bbox 0,0,1,1: no picture written"),
    ("preview of a chart named without .000", ["preview", "{db}", "--out", "{tmp}/x.png", "--chart", "QV000001"], 1,
     "qorvel: no chart named QV000001 in the database; did you mean QV000001.000?"),
    ("preview of a chart misspelt", ["preview", "{db}", "--out", "{tmp}/x.png", "--chart", "QV000003.000"], 1,
     "qorvel: no chart named QV000003.000 in the database; did you mean QV000002.000 or QV000001.000?"),
    ("preview of charts without coverage, drawn over their features", ["preview", "{db}", "--out", "{tmp}/x.png"], 0,
     "wrote {tmp}/x.png: "),
    ("preview named without an extension", ["preview", "{charted}", "--out", "{tmp}/x7"], 0,
     "wrote {tmp}/x7.png: 4 features, day palette, 1200x900"),
    ("summary into a pipe its reader closed", ["summary", "{db}"], 1, None),
    ("--version", ["--version"], 0, "qorvel "),
]


@pytest.mark.parametrize("mistake, command, status, line", MISTAKES, ids=[row[0] for row in MISTAKES])
def test_each_mistake_gives_one_line_and_its_status(tmp_path, cells, resources, converted, mistake, command, status,
                                                    line, request):
    import os

    db, _ = converted
    (tmp_path / "notes.txt").write_text("these are notes, not a database\n" * 10)
    charted = request.getfixturevalue("charted") if "{charted}" in command else None
    filled = [part.format(tmp=tmp_path, db=db, cells=cells[0], charted=charted) for part in command]
    if command[0] == "convert":
        filled += ["--resources", resources]
    if command[0] == "preview" and status == 0:
        request.getfixturevalue("chromium")
    arguments = [sys.executable, "-m", "qorvel", *filled]
    if line is None:
        # The reader of the output is gone before the first line.
        reader, writer = os.pipe()
        os.close(reader)
        result = subprocess.run(arguments, stdout=writer, stderr=subprocess.PIPE, text=True, cwd=tmp_path)
        os.close(writer)
        assert (result.returncode, result.stderr) == (status, "")
        return
    # In the test's own folder: a PostGIS conversion logs into the working folder. The preview's tiles go into a
    # cache folder of the test's own.
    result = qorvel(*filled, cwd=tmp_path, env={**os.environ, "XDG_CACHE_HOME": str(tmp_path / "cache")})
    assert result.returncode == status, result.stdout + result.stderr
    assert "Traceback" not in result.stderr
    said = result.stdout if status == 0 else result.stderr
    expected = line.format(tmp=tmp_path, db=db)
    if mistake == "--version":
        lines = said.splitlines()
        assert lines[0].startswith(expected) and len(lines) == 5
        for library, shown in zip(["GDAL", "SQLite", "SpatiaLite", "PostgreSQL client (libpq)"], lines[1:]):
            assert shown.startswith(library + " ") and " (built with " in shown, shown
        return
    assert len(said.splitlines()) == 1 and said.startswith(expected), said
    if status != 0:
        assert result.stdout == ""
        assert not list(tmp_path.glob("x*.png")) and not (tmp_path / "no").exists()
    assert (tmp_path / "notes.txt").read_text().startswith("these are notes")


def test_type_checkers_know_the_signature(tmp_path):
    mypy = pytest.importorskip("mypy.api")
    good = tmp_path / "good.py"
    good.write_text(textwrap.dedent("""
        import _qorvel_core
        from qorvel import process_charts
        process_charts("out.sqlite", ["A.000"], resource_folder="/usr/share/gdal/")
        _qorvel_core.write_tiled_areas(db_path="out.sqlite", chart_files=("A.000",))
    """))
    bad = tmp_path / "bad.py"
    bad.write_text("from qorvel import process_charts\nprocess_charts(1, 'A.000', resources='x')\n")
    out, _, status = mypy.run([str(good), "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "c")])
    assert status == 0, out
    out, _, status = mypy.run([str(bad), "--no-incremental", "--cache-dir", str(tmp_path / "c")])
    assert status == 1
    assert 'Argument 1 to "process_charts" has incompatible type "int"' in out
    assert 'Unexpected keyword argument "resources"' in out


@pytest.fixture
def shelf(tmp_path):
    """A place for the database's folder; its folders are made writable again for the clean-up."""
    import os

    yield tmp_path
    for root, directories, _ in os.walk(tmp_path):
        for directory in directories:
            os.chmod(os.path.join(root, directory), 0o755)


def interrupted_writer(db):
    """Adds a chart through the write-ahead log and dies without closing: the -wal and -shm files stay."""
    code = (f"import os, sqlite3\nc = sqlite3.connect({str(db)!r})\nc.execute('PRAGMA journal_mode = WAL')\n"
            "c.execute(\"INSERT INTO CHART_FILE_NAME (CHART_NAME, CHART_SCALE, CHART_LEVEL) "
            "VALUES ('LATE0001.000', 5000, 10)\")\nc.commit()\nos._exit(0)\n")
    subprocess.run([sys.executable, "-c", code], check=True)


@pytest.mark.parametrize("case", ["wal mode", "interrupted batch", "rollback journal", "wal mode, writable folder"])
@pytest.mark.parametrize("command", ["summary", "preview"])
def test_reading_leaves_the_folder_as_it_was(converted, shelf, case, command, request):
    import os
    import shutil
    import sqlite3

    if command == "preview":
        request.getfixturevalue("chromium")
        source = request.getfixturevalue("charted")
    else:
        source, _ = converted
    folder = os.path.join(shelf, "charts")
    os.mkdir(folder)
    db = os.path.join(folder, "charts.sqlite")
    shutil.copy(source, db)
    if case == "interrupted batch":
        interrupted_writer(db)
        assert os.path.exists(db + "-wal") and os.path.exists(db + "-shm")
    elif case != "rollback journal":
        connection = sqlite3.connect(db)
        assert connection.execute("PRAGMA journal_mode = WAL").fetchone() == ("wal",)
        connection.close()
    before = sorted(os.listdir(folder))
    prefix = [] if case == "wal mode, writable folder" else read_only_for_sqlite(folder)

    out = os.path.join(shelf, "chart.png")
    command_line = ["summary", db] if command == "summary" else ["preview", db, "--out", out]
    result = subprocess.run(prefix + [sys.executable, "-m", "qorvel", *command_line], capture_output=True, text=True,
                            env={**os.environ, "XDG_CACHE_HOME": os.path.join(shelf, "cache")})
    assert result.returncode == 0, result.stderr
    assert sorted(os.listdir(folder)) == before
    if command == "summary":
        names = [line.split()[1] for line in result.stdout.splitlines()[2:-4]]
        expected = ["QV000001.000", "QV000002.000"] + (["LATE0001.000"] if case == "interrupted batch" else [])
        assert names == expected
    else:
        assert result.stdout.strip() == f"wrote {out}: 4 features, day palette, 1200x900"


def readme_command_lines():
    """The example command lines of the README's "Command line" section, as written (comments included)."""
    readme = (Path(__file__).resolve().parents[2] / "README.md").read_text()
    section = readme.split("\n## Command line\n", 1)[1].split("\n## ", 1)[0]
    block = section.split("\nExamples", 1)[1].split("\n\n", 2)[1]
    return [line[4:] for line in block.splitlines() if line.startswith("    qorvel ")]


def test_the_readme_command_lines_run_as_written_after_the_set_up(tmp_path, shared_enc):
    lines = readme_command_lines()
    assert len(lines) >= 5 and any(line.startswith("qorvel convert ") for line in lines), lines
    # The README's folder beside ../shared, as after the set-up: the commands on the path of the environment that
    # runs the tests, which holds the installed package.
    folder = tmp_path / "qorvel"
    folder.mkdir()
    (tmp_path / "shared").symlink_to(shared_enc.parents[1], target_is_directory=True)
    bin_folder = Path(sys.executable).parent
    assert (bin_folder / "qorvel").is_file(), "the package installs no qorvel command"
    environment = {**os.environ, "PATH": f"{bin_folder}{os.pathsep}{os.environ.get('PATH', '')}",
                   "XDG_CACHE_HOME": str(tmp_path / "cache")}
    for line in lines:
        result = subprocess.run(["bash", "-c", line], cwd=folder, env=environment, capture_output=True, text=True)
        assert result.returncode == 0, f"{line}\n{result.stdout[-2000:]}{result.stderr}"
        assert result.stderr == "", f"{line}\n{result.stderr}"
        if line.startswith("qorvel preview"):
            written = result.stdout.split()[1].rstrip(":")
            assert (folder / written).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", line
    assert "US5BOSDC.000" in subprocess.run(["bash", "-c", "qorvel summary charts.sqlite"], cwd=folder,
                                            env=environment, capture_output=True, text=True).stdout


def test_a_chart_beyond_the_maps_latitudes_is_refused_by_name_and_never_drawn_as_another(tmp_path, gdal_data):
    from qorvel import convert_charts
    from qorvel.samplecell import chart_cell

    cells = []
    for name, box in [("QP000001.000", (10.0, 86.0, 12.0, 87.0)), ("QN000001.000", (10.0, 84.0, 12.0, 85.0))]:
        path = tmp_path / name
        path.write_bytes(chart_cell(name, 12000, 5, box, ("0", "10")))
        cells.append(str(path))
    db = str(tmp_path / "polar.sqlite")
    assert convert_charts(db, cells, gdal_data)["written"] == cells
    result = qorvel("preview", db, "--out", str(tmp_path / "x.png"), "--chart", "QP000001.000", cwd=tmp_path,
                    env={**os.environ, "XDG_CACHE_HOME": str(tmp_path / "cache")})
    assert result.returncode == 1 and result.stdout == "", result.stdout + result.stderr
    assert result.stderr == ("qorvel: the chart QP000001.000 lies north of 85.05 degrees N, beyond the latitudes a "
                             "Web Mercator map shows: no picture written\n")
    assert not (tmp_path / "x.png").exists()
