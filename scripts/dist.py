#!/usr/bin/env python3
"""The release for DOS machines: the shipping files, a README.TXT and a
LICENSE.TXT for DOS as a ZIP and as a 1.44 MB FAT12 floppy image (mtools).

    python3 scripts/dist.py DOS_DIR OUT_DIR

DOS_DIR holds the programs as `make dos` leaves them, and the floppy's boot
sector BOOTSECT.BIN (tools/dos/bootsect.S: it says the floppy is no system
disk and boots the next device after a key); OUT_DIR receives
vmode-VERSION.zip and vmode-VERSION.img (VERSION from the file VERSION).
README.TXT is assets/README.TXT with the version filled in, LICENSE.TXT the
project's LICENSE; both get CRLF line ends and must be ASCII with lines of at
most 80 columns.

The same sources give the same bytes: every time in both files (the files'
dates, the volume label's, the volume serial number) is the release's date,
SOURCE_DATE_EPOCH when it is set, else the date of the commit that last
changed VERSION.
"""

import os
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
# What a DOS user gets, in this order; the rest of the DOS build is test helpers.
PROGRAMS = ("MODESETU.COM", "VBEDETEC.COM", "VCFG.DAT", "VBEDUMP.COM", "MODETEST.COM")
README = "README.TXT"
LICENSE = "LICENSE.TXT"
SHIPPED = PROGRAMS + (README, LICENSE)
BOOT_SECTOR = "BOOTSECT.BIN"
COLUMNS = 80
VOLUME = "VMODE"


def version():
    return (REPO / "VERSION").read_text().split()[0]


def dos_text(path, name, text):
    """`text` for DOS, CRLF line ends; refused unless ASCII and 80 columns (`path` names its source)."""
    for n, line in enumerate(text.splitlines(), 1):
        if len(line) > COLUMNS:
            raise SystemExit(f"dist.py: {path} line {n} has {len(line)} columns (at most {COLUMNS})")
    try:
        return ("\r\n".join(text.splitlines()) + "\r\n").encode("ascii")
    except UnicodeEncodeError as e:
        raise SystemExit(f"dist.py: {path} is not ASCII ({e}), as {name} must be") from None


def readme_text():
    """assets/README.TXT for DOS, the version filled in."""
    text = (REPO / "assets" / README).read_text(encoding="ascii").replace("@VERSION@", version())
    return dos_text(f"assets/{README}", README, text)


def license_text():
    return dos_text("LICENSE", LICENSE, (REPO / "LICENSE").read_text(encoding="utf-8"))


def file_time():
    """The release's date: SOURCE_DATE_EPOCH, else the date of the commit
    that last changed VERSION, else VERSION's own date (a tree without git)."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    r = subprocess.run(["git", "-C", str(REPO), "log", "-1", "--format=%ct", "--", "VERSION"],
                       capture_output=True, text=True)
    if r.returncode == 0 and r.stdout.strip():
        return int(r.stdout)
    return int((REPO / "VERSION").stat().st_mtime)


def build(dos_dir, out_dir):
    dos_dir, out_dir = Path(dos_dir), Path(out_dir)
    missing = [n for n in PROGRAMS + (BOOT_SECTOR,) if not (dos_dir / n).is_file()]
    if missing:
        raise SystemExit(f"dist.py: {', '.join(missing)} missing in {dos_dir} (make dos)")
    out_dir.mkdir(parents=True, exist_ok=True)
    stamp = file_time()
    name = f"vmode-{version()}"
    zip_path, img_path = out_dir / f"{name}.zip", out_dir / f"{name}.img"
    with tempfile.TemporaryDirectory() as tmp:
        stage = Path(tmp)
        for n in PROGRAMS:
            (stage / n).write_bytes((dos_dir / n).read_bytes())
        (stage / README).write_bytes(readme_text())
        (stage / LICENSE).write_bytes(license_text())
        for n in SHIPPED:
            os.utime(stage / n, (stamp, stamp))

        date = time.gmtime(stamp)[:6]
        with zipfile.ZipFile(zip_path.with_suffix(".zip.new"), "w", zipfile.ZIP_DEFLATED) as z:
            for n in SHIPPED:
                info = zipfile.ZipInfo(n, date)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = 0  # MS-DOS
                z.writestr(info, (stage / n).read_bytes())
        zip_path.with_suffix(".zip.new").replace(zip_path)

        new_img = img_path.with_suffix(".img.new")
        new_img.unlink(missing_ok=True)
        # mtools takes "now" (the volume label's time) from SOURCE_DATE_EPOCH.
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null", TZ="UTC", SOURCE_DATE_EPOCH=str(stamp))
        subprocess.run(["mformat", "-i", str(new_img), "-C", "-f", "1440", "-v", VOLUME, "-N", "%08X" % (stamp & 0xFFFFFFFF),
                        "-B", str(dos_dir / BOOT_SECTOR), "::"], check=True, env=env)
        subprocess.run(["mcopy", "-i", str(new_img), "-m"] + [str(stage / n) for n in SHIPPED] + ["::"],
                       check=True, env=env)
        new_img.replace(img_path)
    return zip_path, img_path


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    zip_path, img_path = build(sys.argv[1], sys.argv[2])
    for p in (zip_path, img_path):
        print(f"{p} ({p.stat().st_size:,} bytes)")
    print("  " + ", ".join(SHIPPED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
