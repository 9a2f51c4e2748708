import shutil
from pathlib import Path

import pytest

from qorvel.samplecell import write_sample_cells

SHARED_ENC = Path(__file__).resolve().parents[2].parent / "shared" / "data" / "enc"


@pytest.fixture
def resources(tmp_path):
    """A resource folder with minimal catalogue files, given with its trailing separator."""
    folder = tmp_path / "res"
    folder.mkdir()
    # As in the real catalogue files, further columns follow the acronym.
    (folder / "s57objectclasses.csv").write_text(
        "Code,ObjectClass,Acronym,Primitives\n17,Lateral buoy,BOYLAT,P\n30,Coastline,COALNE,L\n"
        "42,Depth area,DEPARE,A\n71,Land area,LNDARE,A\n129,Sounding,SOUNDG,P\n")
    (folder / "s57attributes.csv").write_text(
        "Code,Attribute,Acronym,Attributetype\n87,Depth range value 1,DRVAL1,F\n88,Depth range value 2,DRVAL2,F\n"
        "116,Object name,OBJNAM,S\n")
    return str(folder) + "/"


@pytest.fixture
def cells(tmp_path):
    return write_sample_cells(tmp_path / "cells", count=3)


@pytest.fixture
def shared_enc():
    if not SHARED_ENC.is_dir():
        pytest.skip(f"no shared cells at {SHARED_ENC}")
    return SHARED_ENC


@pytest.fixture
def gdal_data():
    from qorvel.cli import gdal_data_folder

    folder = gdal_data_folder()
    if folder is None:
        pytest.skip("GDAL's catalogue files not found")
    return folder


def has_spatialite_module():
    return shutil.which("sqlite3") is not None
