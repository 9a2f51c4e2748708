"""qorvel: converts IHO S-57 ENC cells into a SpatiaLite database ready for chart display."""

from _qorvel_core import process_charts

__all__ = ["process_charts"]
