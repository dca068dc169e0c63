# Thin wrapper around the CMake presets. Every target first installs what it
# needs and nothing more (scripts/bootstrap with the package sets it names).
JOBS ?= $(shell nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
# The tests spend most of their time waiting (on the program they run, its
# pauses, its terminal): twice as many run at once as there are build jobs.
TEST_JOBS ?= $(shell echo $$((2 * $(JOBS))))

# The whole suite in the configuration of preset $(1), with the package
# sets $(2) checked first: configured, built, every test run.
define suite
	@scripts/bootstrap build $(2)
	@cmake --preset $(1) >/dev/null
	@cmake --build --preset $(1) -j $(JOBS)
	@scripts/run-tests $(1) $(TEST_JOBS)
endef

.PHONY: run build build-tests test test-sanitize test-clang test-portable test-arm64 bench check-all-singles \
	package lint check-cpp fuzz screenshot web test-web bootstrap-web windows test-windows test-a11y clean

# The program alone needs only a compiler, CMake and Ninja: a new build
# directory is configured without the tests; one that has them keeps them.
build:
	@scripts/bootstrap build
	@cmake --preset default $(if $(wildcard build/CMakeCache.txt),,-DBUILD_TESTING=OFF) >/dev/null
	@cmake --build --preset default --target veldanor -j $(JOBS)

run: build
	@./build/veldanor

# The program, the test programs and their drivers (GoogleTest, libvterm).
build-tests:
	@scripts/bootstrap build test
	@cmake --preset default -DBUILD_TESTING=ON >/dev/null
	@cmake --build --preset default -j $(JOBS)

test: build-tests
	@scripts/run-tests default $(TEST_JOBS)

# The whole suite built with clang under AddressSanitizer +
# UndefinedBehaviorSanitizer, -Werror, with the stand-ins that a system
# without pipe2 or the real-time signals uses (macOS), forced where they
# exist; the same build holds the fuzz targets (make fuzz).
test-sanitize:
	$(call suite,sanitize,test clang)

# The whole suite built with clang, -Werror.
test-clang:
	$(call suite,clang,test clang)

# The stand-ins for pipe2, ppoll and the real-time signals are built and tested
# in the sanitizer build.
test-portable: test-sanitize

# The whole suite cross-built for 64-bit Arm and run under qemu-user, -Werror.
test-arm64:
	$(call suite,arm64,arm64)

# The program for the Windows console, cross-built with mingw-w64 (static):
# build-windows/veldanor.exe and the release zip beside it (with its own README.txt
# and the licence).
windows:
	@scripts/bootstrap build windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows --target veldanor windows_release -j $(JOBS)

# Every unit test of the Windows build under Wine, and the Windows program
# under Wine against this one: redirected, byte for byte; in Wine's console,
# cell for cell. Wine's prefix and server are the build tree's own.
test-windows: build-tests
	@scripts/bootstrap build test windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)
	@cmake --build --preset default --target windows_e2e_tests -j $(JOBS)
	@scripts/test-windows build-windows build

# The benchmarks (ratios to their peers), a whole redirected run beside
# /bin/true, and the bytes on the wire per terminal family beside the careful
# bound (the pseudo-terminal harness of the tests, so its packages too).
bench:
	@scripts/bootstrap build bench test
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@./build-bench/bench/veldanor_bench
	@bench/whole_run.sh build-bench/veldanor
	@cmake --preset default -DBUILD_TESTING=ON >/dev/null
	@cmake --build --preset default --target measure_wire_bytes -j $(JOBS)
	@./build/tests/measure_wire_bytes

# Checks FormatSingle on every finite binary32 pattern against the exact
# reference, on every core this may run on (as nproc counts them), in the
# optimised default build; two or three minutes on two cores.
check-all-singles: build-tests
	@cmake --build --preset default --target check_all_singles -j $(JOBS)
	@./build/tests/check_all_singles

# The Debian packages, built by dpkg-buildpackage from a copy of the tree:
# build-package/veldanor_<version>_<arch>.deb and its -dbgsym package.
package:
	@scripts/bootstrap build package
	@scripts/build-package

# shellcheck on the scripts, mandoc on the manual page.
lint:
	@scripts/bootstrap build lint
	@scripts/lint

# clang-format and clang-tidy on the C++ sources, with the compile commands
# of the default build configured with the tests (nothing is compiled); the
# benchmarks' header is needed to check them. The page's sources are checked
# too when Emscripten is installed (make bootstrap-web), and the Windows
# sources with mingw-w64's headers.
check-cpp:
	@scripts/bootstrap build test bench tidy windows
	@cmake --preset default -DBUILD_TESTING=ON >/dev/null
	@scripts/check-cpp build

# Each libFuzzer target for FUZZ_SECONDS, from its seed corpus; fails on any
# finding. The targets are built in the sanitizer build's tree.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/bootstrap build test clang
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize --target fuzz_targets -j $(JOBS)
	@scripts/run-fuzzers build-sanitize $(FUZZ_SECONDS)

# Redraws docs/screen.svg, the README's picture of a finished run.
screenshot: build-tests
	@cmake --build --preset default --target render_screen -j $(JOBS)
	@./build/tests/render_screen docs/screen.svg && echo "docs/screen.svg"

# The page: index.html, the program as WebAssembly and its JavaScript, the
# page's script and style and the terminal widget, gathered in the web
# preset's build tree; any static file server can serve it as it is.
PAGE_DIR := build-wasm/page
web: bootstrap-web
	@cmake --preset web >/dev/null
	@cmake --build --preset web -j $(JOBS)
	@echo "make web: the page is in $(abspath $(PAGE_DIR))/; serve it with"
	@echo "  python3 -m http.server -b 127.0.0.1 -d $(PAGE_DIR) 8000"
	@echo "and open http://127.0.0.1:8000/"

bootstrap-web:
	@scripts/bootstrap-web

# The page in headless Chromium, cell for cell against the terminal program
# under the libvterm harness, for each key script in tests/web/scripts.mjs.
test-web: web build-tests
	@cmake --build --preset default --target screen_cells -j $(JOBS)
	@PAGE_DIR=$(PAGE_DIR) node tests/web/run.mjs

# The program in a real VTE terminal under Xvfb, read over AT-SPI as a
# screen reader reads it: the first screen of every run and the shell's
# prompt at the end are reported as new text. Skips where the packages of
# the a11y set cannot be had.
test-a11y: build
	@scripts/bootstrap build a11y
	@tests/a11y/run build/veldanor

# build-web is where older trees gathered the page, in the source tree.
clean:
	@rm -rf build build-werror build-clang build-sanitize build-portable build-arm64 build-bench \
		build-package build-fuzz build-lint build-wasm build-web build-windows
