"""Reads the VBE card captures that VBEDUMP.COM writes (VBECAP.BIN, kept as
tests/fixtures/captures/MACHINE.vbecap):

    "VBECAP1" 0 | AX of 4F00h (16-bit LE) | flag | [512-byte controller block if flag = 1]
    then for mode numbers 0..1024: AX of 4F01h | flag | [256-byte mode block if flag = 1]

flag = 1: the BIOS wrote the block; 0: it left the block as it was.
"""

import struct
from dataclasses import dataclass
from pathlib import Path

MAGIC = b"VBECAP1\0"
CONTROLLER_BYTES = 512
MODE_BYTES = 256
LAST_MODE = 1024
CAPTURES = Path(__file__).resolve().parents[1] / "fixtures" / "captures"


@dataclass
class Capture:
    controller_ax: int
    controller: bytes  # None when the BIOS left the block alone
    modes: list  # per mode number 0..1024: (ax, block or None)

    def vbe_and_memory(self):
        """The VBE version ("2.0": byte 5, then byte 4) and the memory ("2 MB",
        "512 KB": the word at 18 in 64 KB units) as the machine table shows
        them; "none" and "-" without a controller block."""
        b = self.controller
        if b is None:
            return "none", "-"
        kb = struct.unpack_from("<H", b, 18)[0] * 64
        return f"{b[5]}.{b[4]}", f"{kb // 1024} MB" if kb % 1024 == 0 else f"{kb} KB"

    def report_values(self):
        """What a detector forms from the controller block: signature (4 bytes),
        version = byte 4 * 256 + byte 5, memory in MB = word at 18 / 16,
        OEM revision = byte 20 * 256 + byte 21.  None without a block."""
        b = self.controller
        if b is None:
            return None
        return b[0:4], b[4] * 256 + b[5], struct.unpack_from("<H", b, 18)[0] // 16, b[20] * 256 + b[21]


def parse(data):
    if data[:8] != MAGIC:
        raise ValueError("not a VBE capture")
    pos = 8

    def entry(size):
        nonlocal pos
        ax, flag = struct.unpack_from("<HB", data, pos)
        pos += 3
        if flag not in (0, 1):
            raise ValueError(f"bad flag {flag} at {pos - 1}")
        block = None
        if flag:
            block = bytes(data[pos:pos + size])
            if len(block) != size:
                raise ValueError("capture ends inside a block")
            pos += size
        return ax, block

    controller_ax, controller = entry(CONTROLLER_BYTES)
    modes = [entry(MODE_BYTES) for _ in range(LAST_MODE + 1)]
    if pos != len(data):
        raise ValueError(f"{len(data) - pos} bytes after the last mode")
    return Capture(controller_ax, controller, modes)


def load(machine_or_path):
    """A capture by machine name (from tests/fixtures/captures/) or by path."""
    p = Path(machine_or_path)
    if not p.suffix:
        p = CAPTURES / f"{machine_or_path}.vbecap"
    return parse(p.read_bytes())
