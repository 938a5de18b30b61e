"""FAT12 floppy images from the host, through mtools: made, filled, read
back and listed.  Every mtools command runs with MTOOLS_ENV: no user
configuration, and no refusal of an image over its checks.

    import floppy
    floppy.make_disk("data.img", {"VMODE.CFG": b"..."})
    floppy.read_file("data.img", "VMODE.CFG"), floppy.listing("data.img")
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness  # noqa: E402

MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null")


def mtools(*argv, check=True):
    """Runs one mtools command (mdir, mcopy, mattrib, ...) with its output captured."""
    return subprocess.run(argv, capture_output=True, env=MTOOLS_ENV, check=check)


def make_disk(path, files=()):
    """A fresh 1.44 MB FAT12 floppy image at `path` holding `files`
    (a mapping name -> bytes or host path, or host paths)."""
    path = Path(path)
    path.unlink(missing_ok=True)
    mtools("mformat", "-f", "1440", "-C", "-i", str(path), "::")
    put_files(path, files)
    return path


def put_files(image, files):
    """Copies `files` (as make_disk) into the root directory of `image`, names
    in capitals, replacing files of those names."""
    with tempfile.TemporaryDirectory(prefix="floppy-files-") as tmp:
        for name in harness.put_files(Path(tmp), files):
            mtools("mcopy", "-o", "-i", str(image), str(Path(tmp) / name), "::" + name.upper())


def read_file(image, name):
    """The bytes of `name` in the root directory of `image`, or None."""
    r = mtools("mtype", "-i", str(image), "::" + name, check=False)
    return r.stdout if r.returncode == 0 else None


def listing(image, hidden=True):
    """NAME -> bytes (None for a directory) of the root directory of `image`;
    hidden: hidden and system entries too.  An image mdir cannot read lists nothing."""
    out = mtools("mdir", "-b", *(["-a"] if hidden else []), "-i", str(image), "::", check=False).stdout.decode()
    return {Path(p).name.upper(): None if p.endswith("/") else read_file(image, Path(p).name.upper())
            for p in out.split()}
