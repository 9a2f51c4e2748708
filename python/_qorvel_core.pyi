"""C++ core of qorvel: translates S-57 ENC cells into a SpatiaLite vector database"""

from collections.abc import Sequence

def process_charts(db_path: str, chart_files: Sequence[str], resource_folder: str = "") -> None:
    """Parse S-57 files and output to a SpatiaLite database"""

def write_tiled_areas(db_path: str, chart_files: Sequence[str], resource_folder: str = "") -> None:
    """Cut the depth and land areas of S-57 files along Web-Mercator tiles into AREA_DEPARE_TILED_10 and
    AREA_LNDARE_TILED_10 of a SpatiaLite database, creating those tables where missing"""

def check_resource_folder(resource_folder: str) -> str:
    """Check the catalogue files of a resource folder as process_charts reads them: an empty string when they
    serve, else one line naming the file and what is wrong with it (process_charts then converts nothing)"""
