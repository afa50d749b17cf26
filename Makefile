# Playing needs little: `make` builds the program alone (build/release/winshow), `make demo`
# plays the demo show, `make install` puts winshow, showdump and the manual page under PREFIX
# (within DESTDIR); each installs what playing needs and nothing more (tools/ensure-deps play).
# `make check` installs the rest (GoogleTest, Google Benchmark, tmux, clang...), builds both trees
# whole, runs every test and a short fuzz smoke, and says little when all passes; `make perf`
# measures winshow side by side with its anchors (bench/perf/perf_driver.cpp; WINSHOW=PATH
# measures another build of it), `make perf-web` the page of --html in Chromium against its
# anchors (bench/web/web_bench.py); `make fuzz` runs the fuzz targets for FUZZ_SECONDS.
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
# The build tree that `make install` builds and installs from.
INSTALL_TREE ?= $(BUILD)/release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps deps-play program release asan check demo bench perf perf-web perf-gallery install clean fuzz fuzz-build
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
# The smoke tries the same mutations at every run (a gate, not a search); `make fuzz` searches.
FUZZ_SMOKE_SEED ?= 1
FUZZ_CXX ?= clang++-14

# What playing needs, then the program alone (no tests, benchmarks or fuzz targets).
PROGRAMS := winshow showdump
all: program

deps-play:
	@bash tools/ensure-deps play

deps:
	@bash tools/ensure-deps check

$(BUILD)/release/CMakeCache.txt:
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

$(BUILD)/asan/CMakeCache.txt:
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DWINSHOW_SANITIZE=ON -DWINSHOW_SHARED_LAYERS=ON

program: deps-play $(BUILD)/release/CMakeCache.txt
	cmake --build $(BUILD)/release -j $(JOBS) --target $(PROGRAMS)

# The whole trees, tests and benchmarks too (GoogleTest and Google Benchmark required).
release: $(BUILD)/release/CMakeCache.txt
	cmake $(BUILD)/release -DWINSHOW_REQUIRE_CHECKS=ON >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS) $(QUIET_ARGS)

asan: $(BUILD)/asan/CMakeCache.txt
	cmake $(BUILD)/asan -DWINSHOW_REQUIRE_CHECKS=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS) $(QUIET_ARGS)

# A passing check prints a line or two per step; the build's and the tests' whole logs are kept
# in the tree (a failing step prints its own).
QUIET_BUILD := $(if $(CMAKE_GEN),-- --quiet)
check: deps
	@mkdir -p $(BUILD)
	@echo "check: building $(BUILD)/release, $(BUILD)/asan and $(BUILD)/fuzz (log: $(BUILD)/check-build.log)"
	@$(MAKE) --no-print-directory -s release asan fuzz-build QUIET_ARGS="$(QUIET_BUILD)" \
	  >$(BUILD)/check-build.log 2>&1 || { cat $(BUILD)/check-build.log; echo "check: the build failed"; exit 1; }
	@bash tools/run-tests $(BUILD)/release $(JOBS)
	@bash tools/run-tests $(BUILD)/asan $(JOBS)
	@FUZZ_SEED=$(FUZZ_SMOKE_SEED) bash fuzz/run-fuzz $(BUILD)/fuzz $(FUZZ_SMOKE_SECONDS)

$(BUILD)/fuzz/CMakeCache.txt:
	cmake -S fuzz -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)

fuzz-build: deps $(BUILD)/fuzz/CMakeCache.txt
	cmake --build $(BUILD)/fuzz -j $(JOBS) $(QUIET_ARGS)

# Every fuzz target at once for FUZZ_SECONDS; fails on any finding (see fuzz/run-fuzz).
fuzz: fuzz-build
	bash fuzz/run-fuzz $(BUILD)/fuzz $(FUZZ_SECONDS)

demo: program
	$(BUILD)/release/winshow -C examples/demo

install: deps-play $(INSTALL_TREE)/CMakeCache.txt
	cmake --build $(INSTALL_TREE) -j $(JOBS) --target $(PROGRAMS)
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_TREE) --prefix "$(PREFIX)"

bench: release
	$(BUILD)/release/bench/winshow_bench
	$(BUILD)/release/bench/outputs_bench
	$(BUILD)/release/bench/cast_bench

# About four minutes; the report goes to $(BUILD)/perf/report.md as well.
WINSHOW ?= $(BUILD)/release/winshow
perf: deps release
	$(BUILD)/release/bench/perf_driver --winshow $(WINSHOW) --bench $(BUILD)/release/bench/winshow_bench \
	  --demo examples/demo --out $(BUILD)/perf/report.md

# The page of --html in Chromium against its anchors (bench/web/web_bench.py), about 5 minutes;
# the report goes to $(BUILD)/perf/web.md as well.
perf-web: deps release
	/usr/bin/python3 bench/web/web_bench.py --winshow $(WINSHOW) --demo examples/demo \
	  --out $(BUILD)/perf/web.md

# The gallery against unpacking with bsdtar/7z and `winshow --gif` per folder, and against the
# machine's own ceiling (a few minutes); BEFORE=PATH measures the gallery of another build beside it.
perf-gallery: deps release
	bash bench/gallery-bench $(if $(BEFORE),--before $(BEFORE)) $(WINSHOW) $(or $(SHOWS),1000) $(or $(RUNS),3)

clean:
	rm -rf $(BUILD)
