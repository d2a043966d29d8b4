# The one front door: `make run` and `make test` are all a fresh Debian machine needs.
# Each target first installs whatever Debian package is missing (quick when nothing is).

JOBS         ?= $(shell nproc)
# The fuzz run takes a core for each target it runs at a time (at most 8: each may use up to 2 GB), and
# 150 s of fuzzing for each of those cores.
FUZZ_JOBS    ?= $(shell n=$$(nproc); [ $$n -lt 8 ] || n=8; echo $$n)
FUZZ_BUDGET  ?= $(shell echo $$(( 150 * $(FUZZ_JOBS) )))
FUZZ_SECONDS ?=
RUN_ARGS     ?=
RUN_FRAMES   ?=
CTEST_ARGS   ?=
GENERATOR    := -G Ninja

RELEASE_DIR := build/release
DEBUG_DIR   := build/debug
TSAN_DIR    := build/tsan
FUZZ_DIR    := $(DEBUG_DIR)

.PHONY: all deps run vmrun-sample release test tsan debug bench bench-smoke fuzz format format-check clean

all: release

deps:
	@tools/setup/install-deps

$(RELEASE_DIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTARRO_TESTS=OFF

release: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target tarro

# The game's bundle (written into the build tree) in a window when there is a display, played with the mouse,
# else headless: the game's demo (the start, level 1 solved, the win, the quit to the menu) on a fresh sandbox,
# every 10th frame as a PNG file and a contact sheet of a dozen frames. RUN_ARGS are further options of the main
# program; RUN_FRAMES (default: the demo's length) ends the headless run sooner or later.
GAME_DIR := $(RELEASE_DIR)/game/bundle
run: release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target game_bundle
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(RELEASE_DIR)/bin/tarro $(RUN_ARGS) $(GAME_DIR)/Ketto.app; \
	else \
	  frames="$(RUN_FRAMES)"; [ -n "$$frames" ] || frames=$$(cat $(GAME_DIR)/demo-frames.txt); \
	  rm -rf $(GAME_DIR)/frames $(GAME_DIR)/demo-data $(GAME_DIR)/contact-sheet.png; \
	  $(RELEASE_DIR)/bin/tarro --headless --frames $$frames --input $(GAME_DIR)/demo-input.txt \
	    --data-dir $(GAME_DIR)/demo-data --frame-dir $(GAME_DIR)/frames --frame-every 10 \
	    --contact-sheet $(GAME_DIR)/contact-sheet.png $(RUN_ARGS) $(GAME_DIR)/Ketto.app && \
	  echo "no display: ran the game's demo headless; every 10th of its $$frames frames is in $(GAME_DIR)/frames," \
	    "a contact sheet of it is $(GAME_DIR)/contact-sheet.png"; \
	fi

# The VM runner on its bundled sample program: assembled, then run against the builtin library.
VMRUN_SAMPLE ?= vm/run/sample.abcasm
vmrun-sample: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target vmrun
	python3 -m tools.abcgen.asm $(VMRUN_SAMPLE) -o $(RELEASE_DIR)/vmrun-sample.abc
	$(RELEASE_DIR)/bin/vmrun $(RELEASE_DIR)/vmrun-sample.abc

# The checking build is compiled by clang: under the sanitizers it compiles the tree in about two thirds of
# the time, and its programs carry a quarter of the sanitizer data, which every test process maps and scans.
$(DEBUG_DIR)/build.ninja: CMakeLists.txt | deps
	CC=clang CXX=clang++ cmake -S . -B $(DEBUG_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTARRO_SANITIZE=ON -DTARRO_BENCH=OFF

debug: deps $(DEBUG_DIR)/build.ninja
	cmake --build $(DEBUG_DIR) -j $(JOBS)

# The whole suite, then the thread tests once more under ThreadSanitizer.
test: debug
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	$(MAKE) tsan

# Compiled by clang as well: it builds the thread tests in well under half the time.
$(TSAN_DIR)/build.ninja: CMakeLists.txt | deps
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARRO_TSAN=ON \
	  -DTARRO_BENCH=OFF

# Only the thread tests (label tsan): ThreadSanitizer cannot be combined with the debug build's sanitizers. The
# software GL driver rasterises on the calling thread (LP_NUM_THREADS=0): its own worker threads synchronise in
# ways ThreadSanitizer cannot see.
tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tsan_tests
	cd $(TSAN_DIR) && LP_NUM_THREADS=0 ctest --output-on-failure -j $(JOBS) -L tsan

# Every benchmark binary runs to its end (with the target's BENCH_RUN_ARGS); one that fails does not keep the
# others from running, and the target fails naming it.
RUN_BENCHMARKS = failed=; for b in $(RELEASE_DIR)/bin/bench_*; do echo "== $$b"; \
	  $$b $(BENCH_RUN_ARGS) || failed="$$failed $${b\#\#*/}"; done; \
	if [ -n "$$failed" ]; then echo "benchmarks that failed:$$failed"; exit 1; fi

bench: BENCH_RUN_ARGS = $(BENCH_ARGS)
bench: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@$(RUN_BENCHMARKS)

# The Release build checked the short way (CI runs it; no figure is judged): the VM test programs run by the
# Release vmrun, each booting the builtin library, then every benchmark binary once with the shortest
# measuring time, JOBS binaries at a time.
BENCH_SMOKE_ARGS ?= --benchmark_min_time=0.001
# Benchmarks whose peer takes minutes on the full input measure a smaller one in the short check.
bench-smoke: export TARRO_BENCH_SMOKE = 1
bench-smoke: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target bench_targets vmrun
	@echo "== stage: smoke run"
	@set -e; for f in tests/abc/*.abcasm; do \
	  if grep -qx "$${f##*/}" tests/abc/pending.txt 2>/dev/null; then continue; fi; \
	  python3 tests/abc/run_abc.py --vmrun $(RELEASE_DIR)/bin/vmrun --work $(RELEASE_DIR)/abc $$f \
	    || { echo "== $$f failed in the Release build"; exit 1; }; \
	done; echo "== VM test programs pass in the Release build"
	@failed=$$(ls $(RELEASE_DIR)/bin/bench_* | xargs -P $(JOBS) -n 1 sh -c \
	  'echo "== $$0" >&2; "$$0" $(BENCH_SMOKE_ARGS) >/dev/null || echo "$${0##*/}"'); \
	if [ -n "$$failed" ]; then echo "benchmarks that failed:" $$failed; exit 1; fi

# Runs every fuzz target on a scratch copy of its seed corpus (tools/fuzz/run-target); a crash fails the target.
# The whole run has a budget of FUZZ_BUDGET seconds of fuzzing shared by the targets (at least 2 s each), so adding
# a target does not lengthen it until they pass that floor; FUZZ_SECONDS gives every target that many seconds
# instead. The targets run FUZZ_JOBS at a time (each on one core), so the run takes FUZZ_BUDGET / FUZZ_JOBS
# seconds, 150 s by default, or the floor's 2 s × targets / FUZZ_JOBS where that is longer; the tails of the failed
# targets' logs are repeated at the end. The fuzz targets share one program (fuzz/CMakeLists.txt), linked in the
# checking build from the objects the tests use, which carry the coverage counters the fuzzer follows: only the
# targets themselves are compiled.
fuzz: deps $(DEBUG_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	@set -e; rm -rf $(FUZZ_DIR)/fuzz-failed; targets=$$(ls $(FUZZ_DIR)/bin/fuzz_* | wc -l); \
	seconds=$(FUZZ_SECONDS); [ -n "$$seconds" ] || seconds=$$(( $(FUZZ_BUDGET) / targets )); \
	[ "$$seconds" -ge 2 ] || seconds=2; \
	ls $(FUZZ_DIR)/bin/fuzz_* | xargs -P $(FUZZ_JOBS) -I{} tools/fuzz/run-target {} $$seconds $(FUZZ_DIR) fuzz \
	  || { echo; cat $(FUZZ_DIR)/fuzz-failed/*.txt 2>/dev/null; \
	       echo "fuzz: failed: $$(ls $(FUZZ_DIR)/fuzz-failed 2>/dev/null | sed 's/\.txt$$//' | tr '\n' ' ')"; exit 1; }

# The sources, handed to clang-format in batches: the whole list passes the limit of one command line.
FORMAT_LIST = git ls-files -z '*.cpp' '*.h' '*.c'

format:
	@$(FORMAT_LIST) | xargs -0 -n 400 -P $(JOBS) clang-format -i

format-check:
	@$(FORMAT_LIST) | xargs -0 -n 400 -P $(JOBS) clang-format --dry-run --Werror \
	  && echo "format-check: $$($(FORMAT_LIST) | tr -cd '\0' | wc -c) files clean"

clean:
	rm -rf build
