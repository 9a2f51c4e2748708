import sys

from qorvel.cli import main

sys.exit(main(prog="python -m qorvel"))
