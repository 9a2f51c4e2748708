"""The choices and defaults of the preview and the viewer that the command line shows in its help, kept apart
from the drawing and serving machinery so that the help and the other commands need not load it."""

PALETTES = ("day", "dusk", "night")
DEFAULT_SIZE = (1200, 900)  # the preview window's width and height in pixels
DEFAULT_PORT = 8787
# The displays the page switches between, each showing the display categories up to its own: Base is never left out.
DISPLAYS = ("base", "standard", "all")
