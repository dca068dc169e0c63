# Thin wrapper around the CMake presets; every target installs what it needs first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run build test test-sanitize test-clang bench check-all-singles package fuzz screenshot clean bootstrap

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

run: build
	@./build/veldanor

test: build
	@scripts/run-tests build

# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, -Werror.
test-sanitize: bootstrap
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@scripts/run-tests build-sanitize

# The whole suite built with clang, -Werror.
test-clang: bootstrap
	@cmake --preset clang >/dev/null
	@cmake --build --preset clang -j $(JOBS)
	@scripts/run-tests build-clang

bench: bootstrap
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@./build-bench/bench/veldanor_bench
	@bench/whole_run.sh build-bench/veldanor

# Checks FormatSingle on every finite binary32 pattern (takes minutes).
check-all-singles: build
	@cmake --build --preset default --target check_all_singles -j $(JOBS)
	@./build/tests/check_all_singles

# A Debian package (build-package/veldanor_*.deb) with the program and its manual page.
package: bootstrap
	@cmake --preset package >/dev/null
	@cmake --build --preset package -j $(JOBS)
	@cd build-package && cpack -G DEB >/dev/null && ls -1 "$$PWD"/veldanor_*.deb

# Each libFuzzer target for FUZZ_SECONDS, from its seed corpus; fails on any finding.
FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# Redraws docs/screen.svg, the README's picture of a finished run.
screenshot: build
	@cmake --build --preset default --target render_screen -j $(JOBS)
	@./build/tests/render_screen docs/screen.svg && echo "docs/screen.svg"

clean:
	@rm -rf build build-werror build-clang build-sanitize build-bench build-package build-fuzz
