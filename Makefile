# Lumeq: the two everyday commands are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
XVFB := xvfb-run -a -s "-screen 0 1600x1200x24 -noreset"

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/check-display
	@$(BUILD_DIR)/lumeq

# Every test through CTest. GUI and GL tests open real windows, so the
# whole run happens inside a private Xvfb server of its own.
test: build
	@$(XVFB) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# One Markdown table: step and surface pass per scene with 1 and 2 threads,
# and the window's frame rate in each look, inside a private X server.
bench: build
	@$(XVFB) scripts/bench-table $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)

# Every scene in each look after one second of fluid time, as PNG files.
.PHONY: screenshots
screenshots: build
	@$(XVFB) env LUMEQ_SCREENSHOT_DIR=$(CURDIR)/docs/screenshots $(BUILD_DIR)/tests/app/app_screenshot_tests

# Reliability. `soak` runs the soak at full size (20,000 steps for each
# 3000-particle scene, 2,000 for the high-resolution one), ten times the
# input fuzz and the fuzz of the real program; the test binaries run
# directly, so no per-test time limit applies. Each soak slosh takes a new
# seed from the clock unless LUMEQ_SOAK_SEED names one; it prints the seed.
.PHONY: soak test-asan memcheck
SOAK_DIR := $(BUILD_DIR)/tests/reliability
soak: build
	@$(XVFB) sh -c 'export LUMEQ_SOAK_STEPS=20000 LUMEQ_FUZZ_EVENTS=10000 LUMEQ_PROGRAM_FUZZ=1 \
		LUMEQ_SOAK_SEED=$${LUMEQ_SOAK_SEED:-$$(date +%s)}; \
		$(SOAK_DIR)/reliability_soak_tests && $(SOAK_DIR)/reliability_fuzz_tests && \
		$(SOAK_DIR)/reliability_program_tests'

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any undefined behaviour aborts. Tests without a display run with leak
# checking (scripts/lsan.supp names library leaks). GUI tests run without
# it: the GL driver is unloaded at exit and its leaks then have stacks that
# no suppression can name, while full unwinding on every allocation makes a
# single GUI test take over ten minutes; `make memcheck` checks the real
# program's leaks with the GL driver loaded instead.
ASAN_DIR ?= build-asan
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
SANITIZER_GUI_ENV := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMEQ_SANITIZE=ON >/dev/null
	@env $(SANITIZER_ENV) cmake --build $(ASAN_DIR) -j $(JOBS)
	@$(XVFB) env $(SANITIZER_ENV) ctest --test-dir $(ASAN_DIR) -L unit --output-on-failure -j $(JOBS)
	@$(XVFB) env $(SANITIZER_GUI_ENV) ctest --test-dir $(ASAN_DIR) -L gui --output-on-failure -j $(JOBS)

# A short run of the real program under valgrind's memcheck.
memcheck: build
	@scripts/memcheck $(BUILD_DIR)
