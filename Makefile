# Two commands matter: `make check` (set-up, both builds, all tests, a short fuzz smoke) and
# `make demo`; `make install` puts winshow, showdump and the manual page under PREFIX (within
# DESTDIR); `make perf` measures winshow side by side with its anchors
# (bench/perf/perf_driver.cpp; WINSHOW=PATH measures another build of it); `make fuzz` runs the
# fuzz targets for FUZZ_SECONDS.
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
# The build tree that `make install` builds and installs from.
INSTALL_TREE ?= $(BUILD)/release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps release asan check demo bench perf install clean fuzz fuzz-build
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

install: $(INSTALL_TREE)/CMakeCache.txt
	cmake --build $(INSTALL_TREE) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_TREE) --prefix "$(PREFIX)"

bench: release
	$(BUILD)/release/bench/winshow_bench
	$(BUILD)/release/bench/outputs_bench

# About four minutes; the report goes to $(BUILD)/perf/report.md as well.
WINSHOW ?= $(BUILD)/release/winshow
perf: deps release
	$(BUILD)/release/bench/perf_driver --winshow $(WINSHOW) --bench $(BUILD)/release/bench/winshow_bench \
	  --demo examples/demo --out $(BUILD)/perf/report.md

clean:
	rm -rf $(BUILD)
