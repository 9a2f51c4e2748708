"""Seeing a converted chart: the chart style (palettes, symbols, glyphs), the viewer's web server and page,
and the picture the preview takes of that page in a headless browser."""


class ViewError(Exception):
    """The viewer or the preview could not do its work; the message is the one line that names what and why."""
