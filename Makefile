# make run      installs what is missing, builds and starts the agent
# make test     installs what is missing, builds and runs every test (ctest)
# make windows  cross-builds corvane.exe, its tools and its tests with mingw-w64
# make bench    builds and runs the benchmarks
# make package-deb        the Debian package, checked with lintian
# make installer-windows  the Windows setup program (NSIS)
# make test-packages      installs, runs and removes both, as a shop would

BUILD ?= build
WINBUILD ?= build-windows
JOBS ?= $(shell nproc)
# The one version number, from CMakeLists.txt.
VERSION := $(shell sed -n 's/^project.corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

.PHONY: run test test-windows build windows bench deps clean package-deb installer-windows test-packages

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

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Windows suites under wine (whose end-to-end tests take the printer
# emulator from the Linux build).
test-windows: build windows
	cd $(WINBUILD) && CORVANE_PEERS_BUILD=$(abspath $(BUILD)) ctest --output-on-failure -j $(JOBS)

windows:
	scripts/setup-deps windows
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=OFF >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS)

bench: build
	scripts/run-benchmarks $(BUILD)

package-deb: build
	scripts/setup-deps packages
	cd $(BUILD) && cpack -G DEB >/dev/null
	lintian --fail-on error $(BUILD)/corvane_$(VERSION)_amd64.deb
	@ls -l $(BUILD)/corvane_$(VERSION)_amd64.deb | awk '{print "package-deb:", $$NF, $$5, "bytes"}'

installer-windows: windows
	scripts/setup-deps packages
	makensis -V2 -DVERSION=$(VERSION) -DBINDIR=$(abspath $(WINBUILD)) -DICON=$(CURDIR)/assets/icon/corvane.ico \
	  -DOUTFILE=$(abspath $(WINBUILD))/corvane-setup-$(VERSION).exe packaging/windows/corvane.nsi
	@ls -l $(WINBUILD)/corvane-setup-$(VERSION).exe | awk '{print "installer-windows:", $$NF, $$5, "bytes"}'

test-packages: package-deb installer-windows
	scripts/test-deb-package $(BUILD)/corvane_$(VERSION)_amd64.deb $(BUILD)/deb-test
	scripts/test-windows-installer $(WINBUILD)/corvane-setup-$(VERSION).exe $(WINBUILD)/installer-test

clean:
	rm -rf $(BUILD) $(WINBUILD)
