# Thin wrapper: CMake and npm do the work.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps page build run serve test test-unit test-page test-e2e bench tsan fuzz bindings clean

deps:
	bash scripts/setup.sh

page: deps
	bash scripts/build_page.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: page $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	bash scripts/check_bindings.sh $(BUILD)/tulvo

# Rewrites the page's generated call wrappers and record types from the built program.
bindings: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tulvo
	$(BUILD)/tulvo --generate-bindings > frontend/src/lib/bridge.ts
	$(BUILD)/tulvo --generate-types > frontend/src/lib/types.ts

run: build
	bash scripts/run.sh $(BUILD)/tulvo

test: build
	bash scripts/test.sh $(BUILD)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: page
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTULVO_BENCH=ON -DTULVO_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bash scripts/bench.sh build-bench

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DTULVO_SANITIZE=thread -DTULVO_GTK=OFF
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --output-on-failure -j $(JOBS)

fuzz: deps
	CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DTULVO_FUZZ=ON -DTULVO_TESTS=OFF -DTULVO_GTK=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash scripts/fuzz.sh build-fuzz

clean:
	rm -rf $(BUILD) build-bench build-tsan build-fuzz frontend/dist
