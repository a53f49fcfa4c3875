# Thin wrapper: CMake and npm do the work.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: deps page build windows deb run serve test test-unit test-page test-e2e bench tsan fuzz fuzz-build fuzz-smoke lint bindings clean

# Setup runs again only when what it installs from changed; `make deps` runs it regardless.
SETUP_STAMP := $(BUILD)/.setup-done
SETUP_INPUTS := scripts/setup.sh scripts/win_sysroot.sh $(wildcard frontend/package-lock.json) \
  scripts/gen/package-lock.json
deps:
	bash scripts/setup.sh
	@mkdir -p $(BUILD) && touch $(SETUP_STAMP)

$(SETUP_STAMP): $(SETUP_INPUTS)
	bash scripts/setup.sh
	@mkdir -p $(BUILD) && touch $@

# The page is checked and bundled again only when one of its sources changed.
PAGE_STAMP := $(BUILD)/.page-built
PAGE_INPUTS := $(shell find frontend/src frontend/public -type f 2>/dev/null) $(wildcard i18n/*.json) \
  $(wildcard frontend/index.html frontend/package.json frontend/*.config.* frontend/tsconfig*.json) \
  scripts/build_page.sh
page: $(PAGE_STAMP)

$(PAGE_STAMP): $(SETUP_STAMP) $(PAGE_INPUTS) $(if $(wildcard frontend/dist/index.html),,FORCE)
	bash scripts/build_page.sh
	@touch $@

FORCE:

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: page $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	bash scripts/check_bindings.sh $(BUILD)/tulvo

# tulvo.exe, its installer Tulvo-<version>.msi and the Windows test programs, cross-built with
# mingw-w64 (the sysroot is cached).
WIN_BUILD ?= build-win
windows: page
	bash scripts/build_windows.sh $(WIN_BUILD) $(JOBS)

# The Debian package, from the CMake install of the build: $(BUILD)/tulvo_<version>_<arch>.deb.
deb: build
	bash scripts/build_deb.sh $(BUILD)

# Rewrites the page's generated call wrappers, record types and item kinds from the built program.
bindings: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tulvo
	$(BUILD)/tulvo --generate-bindings > frontend/src/lib/bridge.ts
	$(BUILD)/tulvo --generate-types > frontend/src/lib/types.ts
	$(BUILD)/tulvo --generate-kinds > frontend/src/lib/kinds.ts

run: build
	bash scripts/run.sh $(BUILD)/tulvo

# clang-tidy over the back end (compile database of $(BUILD)) and the page's strict type check.
lint: $(SETUP_STAMP) $(BUILD)/build.ninja
	bash scripts/lint.sh $(BUILD)

test: lint build windows deb fuzz-smoke
	WIN_BUILD=$(WIN_BUILD) bash scripts/test.sh $(BUILD)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: page
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTULVO_BENCH=ON -DTULVO_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bash scripts/bench.sh build-bench

# The GTK shell is built in as well: the unit tests, then the desktop test against the TSan
# binary, whose reports are collected in build-tsan/tsan-reports and fail the run.
TSAN_RUN_OPTIONS = halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp
tsan: page
	cmake -S . -B build-tsan -G Ninja -DTULVO_SANITIZE=thread -DTULVO_GTK=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="$(TSAN_RUN_OPTIONS)" ctest --output-on-failure -j $(JOBS) --timeout 600
	rm -rf build-tsan/tsan-reports && mkdir -p build-tsan/tsan-reports
	TSAN_OPTIONS="$(TSAN_RUN_OPTIONS) log_path=$(CURDIR)/build-tsan/tsan-reports/tulvo" TULVO_TIME_SCALE=3 \
	  bash tests/desktop/run.sh build-tsan/tulvo
	@if ls build-tsan/tsan-reports/* >/dev/null 2>&1; then cat build-tsan/tsan-reports/*; \
	  echo "tsan: reports from the desktop binary"; exit 1; fi

# Only the fuzz targets are built (clang-19): no page, no shell binary.
FUZZ_BUILD ?= build-fuzz
fuzz-build: $(SETUP_STAMP)
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang-19 CXX=clang++-19 cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DTULVO_FUZZ=ON -DTULVO_TESTS=OFF -DTULVO_GTK=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tulvo_fuzzers

fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD)

# A few seconds per target, all at once: what `make test` runs so a fuzzer that no longer builds
# or crashes on its seeds fails the suite.
FUZZ_SMOKE_SECONDS ?= 5
fuzz-smoke: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS) FUZZ_PARALLEL=$(JOBS) bash scripts/fuzz.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(WIN_BUILD) build-bench build-tsan build-fuzz frontend/dist
