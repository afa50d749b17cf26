# Two commands matter: `make check` (set-up, both builds, all tests, a short fuzz smoke) and
# `make demo`; `make fuzz` runs the fuzz targets for FUZZ_SECONDS.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps release asan check demo bench clean fuzz fuzz-build
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_CXX ?= clang++-14

all: release

deps:
	@bash tools/ensure-deps

$(BUILD)/release/CMakeCache.txt:
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(BUILD)/asan/CMakeCache.txt:
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DWINSHOW_SANITIZE=ON -DWINSHOW_SHARED_LAYERS=ON

release: $(BUILD)/release/CMakeCache.txt
	cmake --build $(BUILD)/release -j $(JOBS)

asan: $(BUILD)/asan/CMakeCache.txt
	cmake --build $(BUILD)/asan -j $(JOBS)

check: deps
	$(MAKE) release asan
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)

$(BUILD)/fuzz/CMakeCache.txt:
	cmake -S fuzz -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)

fuzz-build: deps $(BUILD)/fuzz/CMakeCache.txt
	cmake --build $(BUILD)/fuzz -j $(JOBS)

# Every fuzz target at once for FUZZ_SECONDS; fails on any finding (see fuzz/run-fuzz).
fuzz: fuzz-build
	bash fuzz/run-fuzz $(BUILD)/fuzz $(FUZZ_SECONDS)

demo: deps release
	$(BUILD)/release/winshow -C examples/demo

bench: release
	$(BUILD)/release/bench/winshow_bench

clean:
	rm -rf $(BUILD)
