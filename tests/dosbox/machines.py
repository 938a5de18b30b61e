#!/usr/bin/env python3
"""The machines the DOS programs are run on: one list for the end-to-end
tests, the capture tool, `make run` and the README's table.

A machine is an emulator, its DOS, its video BIOS and how to start it; its
VBE capture (tests/fixtures/captures/NAME.vbecap, written by capture.py) has
the machine's name.  `emulator` names the runner module that starts it
(dosbox.py, qemu.py, dosboxx.py); each runner reads its own part of `start`:

    dosbox  start = the DOSBox machine type (machine= in the configuration)
    qemu    start = the qemu-system-i386 arguments that choose the video
                    device and its ROM (FreeDOS boots from the floppy in
                    tests/fixtures/freedos/, -cpu 486)
    dosboxx start = the settings of DOSBox-X's [dosbox] section ("machine=svga_s3",
                    "vmemsize=8"); DOSBox-X is the WebAssembly build of the npm
                    package `emulators` under node
    bochs   start = the bochsrc lines that choose the VGA and its ROM (FreeDOS
                    boots from the same floppy as on QEMU, Bochs's own rombios)

A third emulator joins with its own runner module and `emulator` value;
`run` hands a machine to the runner named by its emulator.

Adding a machine: one row in MACHINES below, `python3 tests/dosbox/capture.py
--only NAME` to write its capture, then the end-to-end cases and the host
replay tests pick it up by name (the cases are listed at configure time:
re-run cmake).

    python3 tests/dosbox/machines.py                 the table
    python3 tests/dosbox/machines.py --names [EMU]   the names, one a line
    python3 tests/dosbox/machines.py --start NAME    how NAME is started
    python3 tests/dosbox/machines.py --emulator-of NAME   its emulator, "captured" or "uncaptured"
    python3 tests/dosbox/machines.py --cannot-show NAME   what a run on NAME cannot show (empty: nothing)
    python3 tests/dosbox/machines.py --table         the README's table of tested machines
"""

import argparse
import importlib
import sys
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
VGABIOS = "/usr/share/vgabios"  # Debian's package vgabios (the LGPL VGA BIOS)


@dataclass(frozen=True)
class Machine:
    name: str  # also the capture's name
    emulator: str  # the runner module: dosbox, qemu, dosboxx, bochs
    dos: str
    bios: str  # the video BIOS that answers INT 10h
    start: object  # the emulator's own way to start it (see above)
    captured: bool = True  # a capture is kept and the end-to-end cases run on it
    # False when INT 10h sets no mode and writes no text (nothing reaches the
    # screen): only redirected output is checked there.
    video_bios: bool = True
    # False without a VGA (the video BIOS does not know INT 10h AX=1A00h):
    # MODESETU.COM then says so in one line and ends.
    vga: bool = True

    @property
    def capture(self):
        return self.name

    def cannot_show(self):
        """What a run on this machine cannot show a person, in one line; empty when nothing."""
        if not self.video_bios:
            return ("its video BIOS sets no mode and writes no text, so the window stays blank; "
                    "what MODESETU.COM prints is shown here when it ends")
        return ""


def _bochs(name, bios, *lines):
    return Machine(name, "bochs", "FreeDOS (kernel and FreeCOM of the Ripcord boot disk)", bios, tuple(lines))


def _qemu(name, bios, *args, video_bios=True, vga=True, captured=True):
    return Machine(name, "qemu", "FreeDOS (kernel and FreeCOM of the Ripcord boot disk)", bios, tuple(args),
                   video_bios=video_bios, vga=vga, captured=captured)


def _no_vga(name, bios):
    return Machine(name, "dosbox", _DOSBOX_DOS, bios, name, captured=False, vga=False)


_DOSBOX_DOS = "DOSBox 0.74's built-in DOS"
_DOSBOX_X_DOS = "DOSBox-X's built-in DOS (npm emulators 8.4.2)"
MACHINES = {m.name: m for m in (
    Machine("svga_s3", "dosbox", _DOSBOX_DOS, "DOSBox S3 Trio64 VBE", "svga_s3"),
    Machine("vesa_oldvbe", "dosbox", _DOSBOX_DOS, "DOSBox S3, VBE 1.2, yet a linear frame buffer on 16 of 19 modes",
            "vesa_oldvbe"),
    Machine("vesa_nolfb", "dosbox", _DOSBOX_DOS, "DOSBox S3, VBE without linear frame buffer", "vesa_nolfb"),
    Machine("vgaonly", "dosbox", _DOSBOX_DOS, "DOSBox VGA, no VBE", "vgaonly"),
    Machine("svga_et4000", "dosbox", _DOSBOX_DOS, "DOSBox Tseng ET4000", "svga_et4000", captured=False),
    Machine("svga_et3000", "dosbox", _DOSBOX_DOS, "DOSBox Tseng ET3000", "svga_et3000", captured=False),
    Machine("svga_paradise", "dosbox", _DOSBOX_DOS, "DOSBox Paradise PVGA1A", "svga_paradise", captured=False),
    _no_vga("ega", "DOSBox EGA"),
    _no_vga("cga", "DOSBox CGA"),
    _no_vga("hercules", "DOSBox Hercules (text at B000h)"),
    _no_vga("tandy", "DOSBox Tandy"),
    _no_vga("pcjr", "DOSBox PCjr"),
    Machine("dosboxx_svga_s3", "dosboxx", _DOSBOX_X_DOS, "DOSBox-X S3 Trio64 VBE", ("machine=svga_s3",)),
    Machine("dosboxx_svga_s3_8mb", "dosboxx", _DOSBOX_X_DOS, "DOSBox-X S3 Trio64 VBE with 8 MB",
            ("machine=svga_s3", "vmemsize=8")),
    Machine("dosboxx_svga_s3virge", "dosboxx", _DOSBOX_X_DOS, "DOSBox-X S3 ViRGE VBE (24-bit modes)",
            ("machine=svga_s3virge",)),
    Machine("dosboxx_vesa_oldvbe", "dosboxx", _DOSBOX_X_DOS, "DOSBox-X S3, VBE 1.2 without linear frame buffer",
            ("machine=vesa_oldvbe",)),
    Machine("dosboxx_vesa_oldvbe10", "dosboxx", _DOSBOX_X_DOS, "DOSBox-X S3, VBE 1.0 without linear frame buffer",
            ("machine=vesa_oldvbe10",)),
    _qemu("qemu_std", "SeaBIOS VGA BIOS, -vga std (Bochs VBE)", "-vga", "std"),
    _qemu("qemu_cirrus", "SeaBIOS VGA BIOS, -vga cirrus (CL-GD5446)", "-vga", "cirrus"),
    _qemu("qemu_vmware", "SeaBIOS VGA BIOS, -vga vmware (VMware SVGA II)", "-vga", "vmware"),
    _qemu("qemu_qxl", "SeaBIOS VGA BIOS, -vga qxl", "-vga", "qxl"),
    _qemu("qemu_ati", "SeaBIOS VGA BIOS, -device ati-vga (Rage 128 Pro)", "-vga", "none", "-device", "ati-vga"),
    _qemu("qemu_isavga", "SeaBIOS VGA BIOS, -device isa-vga (ISA Bochs VBE)", "-vga", "none", "-device", "isa-vga"),
    _qemu("qemu_lgpl_stdvga", "LGPL VGA BIOS vgabios.stdvga.bin on -device VGA", "-vga", "none",
          "-device", f"VGA,romfile={VGABIOS}/vgabios.stdvga.bin"),
    _qemu("qemu_lgpl_cirrus", "LGPL VGA BIOS vgabios.cirrus.bin on -device cirrus-vga", "-vga", "none",
          "-device", f"cirrus-vga,romfile={VGABIOS}/vgabios.cirrus.bin"),
    _qemu("qemu_lgpl_vmware", "LGPL VGA BIOS vgabios.vmware.bin on -device vmware-svga", "-vga", "none",
          "-device", f"vmware-svga,romfile={VGABIOS}/vgabios.vmware.bin"),
    _qemu("qemu_lgpl_banshee", "LGPL VGA BIOS vgabios.banshee.bin on -device VGA (INT 10h answers nothing)",
          "-vga", "none", "-device", f"VGA,romfile={VGABIOS}/vgabios.banshee.bin", video_bios=False, vga=False),
    _qemu("qemu_novga", "none (-vga none): no video card, no video BIOS", "-vga", "none", video_bios=False, vga=False, captured=False),
    _bochs("bochs_vbe", "LGPL VGA BIOS vgabios.bin on Bochs's VGA with its VBE", "vga: extension=vbe",
           f"vgaromimage: file={VGABIOS}/vgabios.bin"),
    _bochs("bochs_cirrus", "LGPL VGA BIOS vgabios.cirrus.bin on Bochs's PCI CL-GD5446", "vga: extension=cirrus",
           f"vgaromimage: file={VGABIOS}/vgabios.cirrus.bin", "pci: enabled=1, chipset=i440fx, slot1=cirrus"),
)}


# The emulators whose machines run every end-to-end case of
# test_vbedetect.py and test_modesetup.py (DOSBox-X has its own, smaller
# group in test_dosboxx.py).
END_TO_END = ("dosbox", "qemu", "bochs")


def get(name):
    try:
        return MACHINES[name]
    except KeyError:
        raise ValueError(f"unknown machine {name!r} (known: {', '.join(MACHINES)})") from None


def names(emulator=None, captured=True):
    """The machines' names, in table order: those of one emulator (a name or
    a tuple of names), and only those with a capture unless captured=False."""
    wanted = (emulator,) if isinstance(emulator, str) else emulator
    return [m.name for m in MACHINES.values()
            if (wanted is None or m.emulator in wanted) and (m.captured or not captured)]


def runner(name):
    """The runner module of the machine's emulator (dosbox, qemu, ...)."""
    return importlib.import_module(get(name).emulator)


def run(command, machine, **options):
    """Runs `command` on `machine` through its emulator's runner; the options
    and the Result are the runner's (both runners take files, keys, stdin,
    stdout, heap_paragraphs, timeout, keep)."""
    return runner(machine).run(command, machine=machine, **options)


def test_main(cls, machine_of, default="svga_s3", prefix=None, labels_of=None):
    """The main of an end-to-end test file: with --list, one line per test
    method of `cls` for CMake, "EMULATOR NAME ID [LABELS]" (the emulator of
    its machine is the CTest label and starts the CTest name, NAME the rest
    of it, ID what unittest runs, LABELS the CTest labels instead, comma-
    separated); otherwise unittest runs the tests named on the command line
    (all by default).  `machine_of` maps a test method's name to the machine
    it runs on; the others run on `default`; `labels_of` maps a method to its
    labels when they are not just the emulator.  NAME starts with `prefix`
    (default: the class's name in lower case)."""
    import unittest
    if sys.argv[1:] == ["--list"]:
        prefix = prefix or cls.__name__.lower()
        for method in sorted(n for n in dir(cls) if n.startswith("test_")):
            emulator = get(machine_of.get(method, default)).emulator
            labels = (labels_of or {}).get(method)
            print(f"{emulator} {prefix}.{method[len('test_'):]} {cls.__name__}.{method}"
                  + (f" {','.join(labels)}" if labels else ""))
        return 0
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
    return 0


EMULATOR_NAMES = {"dosbox": "DOSBox 0.74", "dosboxx": "DOSBox-X (node)", "qemu": "QEMU, -cpu 486", "bochs": "Bochs 2.7"}


def facts(name):
    """What the README's table says of a captured machine, as texts: emulator,
    DOS, video BIOS and, from the capture, the VBE version, the memory and
    the modes that the menu offers (mode 13h not counted), and how many of
    those MODETEST.COM's runs saw come up as the previewer shows them."""
    import test_modesetup
    import test_modetest
    import vbecap
    m = get(name)
    vbe, memory = vbecap.load(m.capture).vbe_and_memory()
    offered = len(test_modesetup.mode_table(name)) - 1
    return {"emulator": EMULATOR_NAMES.get(m.emulator, m.emulator), "dos": m.dos.split(" (")[0], "bios": m.bios,
            "vbe": vbe, "memory": memory, "offered": str(offered),
            "shown": test_modetest.shown_correctly(name) if offered else "-"}


def table():
    """The captured machines as a Markdown table of their `facts`."""
    rows = ["| machine | emulator | DOS | video BIOS | VBE | memory | modes offered | shown correctly |",
            "|---|---|---|---|---|---|---|---|"]
    for name in names():
        f = facts(name)
        rows.append(f"| `{name}` | {f['emulator']} | {f['dos']} | {f['bios']} | {f['vbe']} | {f['memory']} "
                    f"| {f['offered']} | {f['shown']} |")
    return "\n".join(rows)


def main(argv=None):
    ap = argparse.ArgumentParser(description="The machines the DOS programs are tested on.")
    ap.add_argument("--names", nargs="?", const="", metavar="EMULATOR",
                    help="print the names of the captured machines (of one emulator)")
    ap.add_argument("--start", metavar="NAME", help="print how the emulator starts NAME")
    ap.add_argument("--emulator-of", metavar="NAME", help="print the emulator of NAME and whether it has a capture")
    ap.add_argument("--cannot-show", metavar="NAME", help="print what a run on NAME cannot show (nothing: empty)")
    ap.add_argument("--table", action="store_true",
                    help="print the README's table of the captured machines, figures from their captures")
    a = ap.parse_args(argv)
    try:
        if a.table:
            print(table())
        elif a.cannot_show:
            print(get(a.cannot_show).cannot_show())
        elif a.emulator_of:
            m = get(a.emulator_of)
            print(m.emulator, "captured" if m.captured else "uncaptured")
        elif a.names is not None:
            print("\n".join(names(a.names or None)))
        elif a.start:
            m = get(a.start)
            print(m.start if isinstance(m.start, str) else " ".join(m.start))
        else:
            for m in MACHINES.values():
                print(f"{m.name:18} {m.emulator:7} {m.bios}")
    except ValueError as e:
        print(f"machines.py: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
