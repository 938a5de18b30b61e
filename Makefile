# Front door of the build.  `make dos` leaves the DOS programs in build/dos/;
# `make test` builds both targets and runs every test (host and DOSBox).
JOBS ?= $(shell nproc)
BUILD := build

.PHONY: all deps dos host asan test run bench clean

all: dos host

deps:
	scripts/deps.sh

dos:
	cmake -S . -B $(BUILD)/dos-cmake -DVMODE_TARGET=dos >/dev/null
	cmake --build $(BUILD)/dos-cmake -j $(JOBS)

host:
	cmake -S . -B $(BUILD)/host -DVMODE_TARGET=host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/host -j $(JOBS)

asan:
	cmake -S . -B $(BUILD)/asan -DVMODE_TARGET=host -DVMODE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)

# The host tests, the DOSBox tests (registered in the host build, run on the
# programs in build/dos/), the host tests again under the sanitizers, and a
# minute of fuzzing the picture loader.
test: deps
	$(MAKE) dos host asan
	cd $(BUILD)/host && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS) -LE dosbox
	fuzz/run.sh 60

# Builds everything and starts MODESETU.COM in DOSBox in a window (without a
# display: the previewer, which leaves PNGs of every frame shown).
run: deps
	$(MAKE) dos host
	scripts/run.sh

clean:
	rm -rf $(BUILD)
