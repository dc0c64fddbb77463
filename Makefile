# make run      installs what is missing, builds and starts the agent
# make test     installs what is missing, builds and runs every test (ctest), the
#               Windows suites under wine included
# make windows  cross-builds corvane.exe and its tools with mingw-w64
# make test-windows  the Windows unit and end-to-end tests under wine
# make test-windows-e2e  only the end-to-end tests against corvane.exe under wine
# make bench    builds and runs the benchmarks
# make format   formats every C++ file with the committed .clang-format
# make package-deb        the Debian package, checked with lintian
# make installer-windows  the Windows setup program (NSIS)
# make test-packages      installs, runs and removes both, as a shop would
# make test-asan  the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
# make test-tsan  the queue, server and printer tests under ThreadSanitizer
# make test-fuzz  a short run of every fuzz target (clang)

BUILD ?= build
WINBUILD ?= build-windows
ASANBUILD ?= build-asan
TSANBUILD ?= build-tsan
FUZZBUILD ?= build-fuzz
FUZZSECONDS ?= 30
JOBS ?= $(shell nproc)
# make windows builds the Windows unit tests too when ON (make test-windows does).
WINTESTS ?= OFF
# The one version number, from src/util/version.h.
VERSION := $(shell sed -n 's/.*kAppVersion.. = "\([0-9.]*\)".*/\1/p' src/util/version.h)

.PHONY: run test test-windows test-windows-e2e build windows bench deps clean format package-deb installer-windows test-packages test-asan test-tsan test-fuzz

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

# Every suite: the Linux build's, then the Windows build's under wine.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-windows

# The Windows unit suites and the end-to-end tests against corvane.exe under
# wine (their printer emulator comes from the Linux build). Every wine server
# and X server they start is stopped by the suites themselves.
test-windows: build
	$(MAKE) windows WINTESTS=ON
	cd $(WINBUILD) && CORVANE_PEERS_BUILD=$(abspath $(BUILD)) ctest --output-on-failure -j $(JOBS)

# Only the end-to-end tests against corvane.exe under wine, the tray's included.
test-windows-e2e: build
	$(MAKE) windows WINTESTS=ON
	cd $(WINBUILD) && CORVANE_PEERS_BUILD=$(abspath $(BUILD)) ctest --output-on-failure -R '^e2e_windows'

# The toolchain file is read when the build folder is first configured only;
# naming it again makes CMake warn that it went unused.
WINTOOLCHAIN = $(if $(wildcard $(WINBUILD)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
WINOPTIONS = -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=OFF -DCORVANE_TESTS=$(WINTESTS)
WINCONFIGURE = cmake -S . -B $(WINBUILD) -G Ninja $(WINTOOLCHAIN) $(WINOPTIONS)
# Configured only when the folder has no cache yet or one of WINOPTIONS differs
# from it, so that the targets that build it (test-windows, installer-windows)
# do not each configure it again; the build itself reruns CMake whenever a
# CMake file changed.
windows:
	scripts/setup-deps windows
	@configure=$(if $(wildcard $(WINBUILD)/CMakeCache.txt),,yes); \
	for o in $(WINOPTIONS:-D%=%); do \
	  [ "$$(sed -n "s/^$${o%%=*}:[A-Z]*=//p" $(WINBUILD)/CMakeCache.txt 2>/dev/null)" = "$${o#*=}" ] || configure=yes; \
	done; \
	if [ -n "$$configure" ]; then \
	  echo "$(strip $(WINCONFIGURE))"; \
	  $(WINCONFIGURE) >/dev/null; \
	fi
	cmake --build $(WINBUILD) -j $(JOBS)

# Sanitizer builds: their own folders, no benchmarks; the end-to-end suite is
# left to the plain build.
# Built at -O1 with line tables only: the instrumented Beast and Asio code takes
# several times longer to compile at -O2 -g, and reports keep their line numbers.
SANFLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1' -DCORVANE_BENCH=OFF

test-asan: deps
	cmake -S . -B $(ASANBUILD) $(SANFLAGS) -DCORVANE_SANITIZE=address >/dev/null
	cmake --build $(ASANBUILD) -j $(JOBS)
	cd $(ASANBUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -R '^corvane_'

TSAN_TESTS = corvane_queue_test corvane_server_test corvane_printer_test corvane_util_test corvane_app_test
test-tsan: deps
	cmake -S . -B $(TSANBUILD) $(SANFLAGS) -DCORVANE_SANITIZE=thread >/dev/null
	cmake --build $(TSANBUILD) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSANBUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R '^corvane_(queue|server|printer|util|app)$$'

test-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF \
	  -DCORVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	scripts/run-fuzzers $(FUZZBUILD) $(FUZZSECONDS)

# The Windows agent's start-up under wine is measured beside the Linux one.
bench: build
	$(MAKE) windows
	scripts/run-benchmarks $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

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
	rm -rf $(BUILD) $(WINBUILD) $(ASANBUILD) $(TSANBUILD) $(FUZZBUILD)
