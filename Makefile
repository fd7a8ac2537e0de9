# Entry points: `make run` and `make test` install what is missing, build and go.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
RUN_ARGS ?=

.PHONY: deps configure build run test bench clean test-asan fuzz

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The game in a window; without a display, the autoplay bot's climb headless (scripts/run.sh).
run: configure
	@bash scripts/run.sh $(BUILD) $(JOBS) $(RUN_ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer (docs/reliability.md).
# Leak checks are off here: the GL driver the tests draw with is unloaded before the check and
# leaves allocations LeakSanitizer cannot attribute (the fuzz targets keep leak checks on).
ASAN_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/reliability/lsan.supp:print_suppressions=0

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYCLIMB_SANITIZE=ON -DSKYCLIMB_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@$(SANITIZER_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# libFuzzer targets of fuzz/ with ASan and UBSan, FUZZ_RUNS executions each, at most two
# at once (fuzz/run.sh; figures in docs/reliability.md). Not part of make test.
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 1000000
FUZZ_JOBS ?= 2

fuzz:
	@bash scripts/install-deps.sh fuzz
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_JOBS) $(JOBS)
