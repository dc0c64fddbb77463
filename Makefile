# make run      installs what is missing, builds and starts the agent
# make test     installs what is missing, builds and runs every test (ctest)
# make windows  cross-builds corvane.exe, its tools and its tests with mingw-w64
# make bench    builds and runs the benchmarks

BUILD ?= build
WINBUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: run test build windows bench deps clean

deps:
	scripts/setup-deps all

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run:
	scripts/setup-deps run
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target corvane
	$(BUILD)/corvane

# The Linux suites, then the Windows ones under wine (whose end-to-end tests
# take the printer emulator from the Linux build).
test: build windows
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(WINBUILD) && CORVANE_PEERS_BUILD=$(abspath $(BUILD)) ctest --output-on-failure -j $(JOBS)

windows:
	scripts/setup-deps windows
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=OFF >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS)

bench: build
	scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(WINBUILD)
