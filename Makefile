# Front door of the build.  The targets (`make help` prints these lines):
#
#   make run            install what running needs, build, start MODESETU.COM in DOSBox's window (no display: the previewer)
#   make test           install what the tests need, build both targets and the web page, run every test
#   make dos            the DOS programs into BUILD/dos/ (build/dos/)
#   make host           the host build: the tests, the previewer pcsim, the font tool mkvcfg
#   make asan           the host build with AddressSanitizer and UBSan, for the tests
#   make dist           the release: BUILD/dist/vmode-VERSION.zip and the floppy image .img
#   make web            the web page in BUILD/web/: the release in DOSBox-X in the browser, every card's menu
#   make web-serve      the web page served on 127.0.0.1 (WEB_PORT, default 8023)
#   make picture        docs/menu.png, the README's picture, from the previewer
#   make test-modes     every picture MODETEST.COM /ALL draws on every machine (make test runs a sample)
#   make test-powercut  the save cut by a power loss at every sector write (make test runs it too)
#   make bench          the speed and size figures (not tests)
#   make format         the C and C++ sources in the house style (.clang-format)
#   make deps           install what the tests need, and build nothing
#   make clean          remove BUILD
#   make help           these lines
#   make                the same as make dos host
#
# Settings: BUILD=out (everything under out/), JOBS=N (parallel jobs), for make run
# EMULATOR=qemu (FreeDOS in a QEMU window), MACHINE=NAME (python3 tests/dosbox/machines.py), KEYS=...
JOBS ?= $(shell nproc)
# No "Entering/Leaving directory" lines from this make or the builds under it.
MAKEFLAGS += --no-print-directory
BUILD := build
# Where `make dos` puts the programs; every consumer (the DOSBox tests, the
# run script, the benchmarks, the release) takes them from here.
export VMODE_DOS_DIR := $(abspath $(BUILD))/dos

.PHONY: all help deps dos host asan dist picture test test-modes test-powercut run bench format clean web web-serve

all: dos host

help:
	@sed -n 's/^#   make/make/p' $(firstword $(MAKEFILE_LIST))

deps:
	scripts/deps.sh test

# Every build folder ignores itself, so that BUILD=out leaves git nothing
# to list.
$(BUILD)/.gitignore:
	@mkdir -p $(BUILD)
	@echo '*' > $@

dos: $(BUILD)/.gitignore
	cmake -S . -B $(BUILD)/dos-cmake -DVMODE_TARGET=dos -DVMODE_DOS_DIR=$(VMODE_DOS_DIR) >/dev/null
	cmake --build $(BUILD)/dos-cmake -j $(JOBS)

# HOST_TARGETS: only these targets of the host build (default: all of it).
host: $(BUILD)/.gitignore
	cmake -S . -B $(BUILD)/host -DVMODE_TARGET=host -DVMODE_DOS_DIR=$(VMODE_DOS_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/host -j $(JOBS) $(if $(HOST_TARGETS),--target $(HOST_TARGETS))

asan: $(BUILD)/.gitignore
	cmake -S . -B $(BUILD)/asan -DVMODE_TARGET=host -DVMODE_DOS_DIR=$(VMODE_DOS_DIR) -DVMODE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)

# The release for DOS machines: build/dist/vmode-VERSION.zip and .img (a
# 1.44 MB floppy) with the shipping programs and README.TXT.
dist: dos
	python3 scripts/dist.py $(VMODE_DOS_DIR) $(BUILD)/dist

# The web page in BUILD/web/ (static files only, scripts/web.py): the release
# running in DOSBox-X in the browser, and the previewer's menu on every
# captured card.  `make web-serve` serves it on 127.0.0.1 (WEB_PORT).
WEB_PORT ?= 8023
web: dist
	scripts/deps.sh web
	$(MAKE) host HOST_TARGETS=pcsim
	python3 scripts/web.py build $(BUILD)/web --dist $(BUILD)/dist --pcsim $(BUILD)/host/tools/pcsim/pcsim --jobs $(JOBS)

web-serve: web
	python3 scripts/web.py serve $(BUILD)/web --port $(WEB_PORT)

# The picture of the menu at the top of README.md, from the previewer.
picture: host
	scripts/menu_picture.sh $(BUILD)/host/tools/pcsim/pcsim docs/menu.png

# Every test (scripts/test.sh): the CTest groups of the host build by label
# (host, DOSBox, QEMU, DOSBox-X, Bochs, the web page), the host tests again under the sanitizers,
# and a minute of fuzzing the picture loader; one summary line per group.
test: deps
	$(MAKE) dos host asan web
	scripts/test.sh $(BUILD) $(JOBS) 60

# Every picture MODETEST.COM /ALL draws on every machine against the
# previewer's (the CTest label modes; make test runs a sample of them).
test-modes: deps
	$(MAKE) dos host
	cd $(BUILD)/host && ctest -L '^modes$$' -j $(JOBS) --output-on-failure

# The save cut by a power loss at every sector write in turn, for every
# kind of old VMODE.CFG (tests/dosbox/test_power_cut.py, FreeDOS in QEMU):
# the sweep alone (its cases are in make test's QEMU group too).
test-powercut: deps
	$(MAKE) dos host
	cd $(BUILD)/host && ctest -L '^powercut$$' -j $(JOBS) --output-on-failure

# Builds the DOS programs and the previewer and starts MODESETU.COM in DOSBox
# in a window (EMULATOR=qemu: on FreeDOS in a QEMU window, MACHINE= choosing
# the VGA BIOS; without a display: the previewer, which leaves PNGs of every
# frame shown).
run:
	scripts/deps.sh $(if $(filter qemu,$(EMULATOR)),run-qemu,run)
	$(MAKE) dos host HOST_TARGETS=pcsim
	BUILD=$(BUILD) scripts/run.sh

# The speed and size figures (benchmarks, not tests; never part of `make
# test`): DOSBox cycles per operation at 3000 and 6000 cycles, MODESETU.COM's
# retraces per key with the keys already waiting, the host decode benchmark
# (its own CMake project in bench/host/, needing the bench packages) against
# SDL2_image and FFmpeg, and the sizes of the two programs.
bench:
	scripts/deps.sh bench
	$(MAKE) dos
	cmake -S bench/host -B $(BUILD)/bench-host >/dev/null
	cmake --build $(BUILD)/bench-host -j $(JOBS)
	@echo
	python3 bench/dosbench.py 3000 6000
	@echo
	python3 bench/burst.py 3000 6000
	@echo
	$(BUILD)/bench-host/decode_bench
	@echo
	python3 bench/sizes.py

format:
	scripts/format.sh

clean:
	rm -rf $(BUILD)
