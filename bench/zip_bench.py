"""What reading cells from a zip archive costs against the same cells unpacked: seconds of `qorvel convert`.

    python bench/zip_bench.py [--rounds N]

Zips the shared cells (../shared/data/enc, every file under it, as laid out there) into a temporary archive, then
runs `qorvel convert` of the folder and of the archive, each into a fresh database, N times each (default 3), and
prints the median of each and their ratio. A benchmark, not a test: nothing is asserted.
"""

from __future__ import annotations

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

from qorvel.cli import gdal_data_folder

SHARED_ENC = Path(__file__).resolve().parents[1].parent / "shared" / "data" / "enc"


def zip_folder(folder: Path, archive: Path) -> int:
    """Every file under the folder into the archive, deflated, under its path relative to the folder; returns
    the archive's size in bytes."""
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as writing:
        for path in sorted(folder.rglob("*")):
            if path.is_file():
                writing.write(path, path.relative_to(folder).as_posix())
    return archive.stat().st_size


def convert_seconds(source: Path, work: Path, resources: str) -> float:
    """Seconds that one `qorvel convert` of the source into a fresh database takes, start to end."""
    database = work / "bench.sqlite"
    for leftover in (database, work / "bench.sqlite.log"):
        leftover.unlink(missing_ok=True)
    command = [sys.executable, "-m", "qorvel", "convert", str(database), str(source), "--resources", resources]
    started = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - started


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    if not SHARED_ENC.is_dir():
        print(f"skipped: no shared cells at {SHARED_ENC}")
        return
    resources = gdal_data_folder()
    if resources is None:
        sys.exit("GDAL's catalogue files not found")
    with tempfile.TemporaryDirectory(prefix="qorvel-zip-bench-") as temporary:
        work = Path(temporary)
        archive = work / "enc.zip"
        size = zip_folder(SHARED_ENC, archive)
        cells = sum(1 for _ in SHARED_ENC.rglob("*.000"))
        print(f"{cells} cells, {sum(p.stat().st_size for p in SHARED_ENC.rglob('*') if p.is_file())} bytes "
              f"unpacked, {size} bytes zipped")
        folder_times = [convert_seconds(SHARED_ENC, work, resources) for _ in range(args.rounds)]
        zip_times = [convert_seconds(archive, work, resources) for _ in range(args.rounds)]
    folder_median = statistics.median(folder_times)
    zip_median = statistics.median(zip_times)
    print(f"folder: {folder_median:.2f} s (median of {args.rounds}: {', '.join(f'{t:.2f}' for t in folder_times)})")
    print(f"zip:    {zip_median:.2f} s (median of {args.rounds}: {', '.join(f'{t:.2f}' for t in zip_times)})")
    print(f"zip / folder: {zip_median / folder_median:.3f}")


if __name__ == "__main__":
    main()
