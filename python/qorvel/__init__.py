"""qorvel: converts IHO S-57 ENC cells into a SpatiaLite database ready for chart display."""

from _qorvel_core import (
    build_tiles,
    check_resource_folder,
    convert_charts,
    convert_tiled_areas,
    process_charts,
    table_descriptions,
    write_tiled_areas,
)

__all__ = ["build_tiles", "check_resource_folder", "convert_charts", "convert_tiled_areas", "process_charts",
           "table_descriptions", "write_tiled_areas"]
