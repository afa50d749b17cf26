# Two commands matter: `make check` (set-up, both builds, all tests) and `make demo`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps release asan check demo bench clean

all: release

deps:
	@bash tools/ensure-deps

$(BUILD)/release/CMakeCache.txt:
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(BUILD)/asan/CMakeCache.txt:
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DWINSHOW_SANITIZE=ON

release: $(BUILD)/release/CMakeCache.txt
	cmake --build $(BUILD)/release -j $(JOBS)

asan: $(BUILD)/asan/CMakeCache.txt
	cmake --build $(BUILD)/asan -j $(JOBS)

check: deps
	$(MAKE) release asan
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)

demo: deps release
	$(BUILD)/release/winshow -C examples/demo

bench: release
	$(BUILD)/release/bench/winshow_bench
	$(BUILD)/release/bench/outputs_bench

clean:
	rm -rf $(BUILD)
