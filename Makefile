# Lumeq: the two everyday commands are `make run` and `make test`.
#
# One build directory serves every goal. `make run` and `make build` build
# only the program; the tests and the benchmarks are CMake options
# (LUMEQ_BUILD_TESTS, LUMEQ_BUILD_BENCHMARKS) that the goals needing them turn
# on. An option once on stays on in the directory's cache, and `make run`
# still builds the program alone, so going between `make run` and `make test`
# neither reconfigures the options back and forth nor rebuilds anything.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
XVFB := xvfb-run -a -s "-screen 0 1600x1200x24 -noreset"
CONFIGURE := cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps build build-tests build-benchmarks run test bench install package clean

all: build

# Every package group; each goal below installs only the groups it needs.
deps:
	@scripts/install-deps

# The program and the Python module (build/python/, for
# PYTHONPATH=build/python).
build:
	@scripts/install-deps build run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD_DIR) --target lumeq lumeq_python -j $(JOBS)

# Without a display the program says so in one line and exits with 1.
run: build
	@$(BUILD_DIR)/lumeq

build-tests:
	@scripts/install-deps build run test package
	@$(CONFIGURE) -DLUMEQ_BUILD_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-benchmarks:
	@scripts/install-deps build run bench
	@$(CONFIGURE) -DLUMEQ_BUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test through CTest. GUI and GL tests open real windows, so the
# whole run happens inside a private Xvfb server of its own.
test: build-tests
	@$(XVFB) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# One Markdown table: step and surface pass per scene with 1 and 2 threads,
# and the window's frame rate in each look, inside a private X server.
bench: build-benchmarks
	@$(XVFB) scripts/bench-table $(BUILD_DIR)

# The program, its desktop entry and its icon under $(PREFIX) (~/.local
# unless PREFIX says otherwise), where a desktop finds them, and the Python
# module where Debian's python3 finds it (under ~/.local, the user's site
# folder: lib/python3.X/site-packages).
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# A Debian package of the same files, in $(BUILD_DIR).
package: build
	@scripts/install-deps package
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR)

# Every scene in each look after one second of fluid time, as PNG files, and
# the program's icon, cut from a frame of the refracting liquid.
.PHONY: screenshots
screenshots: build-tests
	@$(XVFB) env LUMEQ_SCREENSHOT_DIR=$(CURDIR)/docs/screenshots LUMEQ_ICON_FILE=$(CURDIR)/resources/lumeq.png \
		$(BUILD_DIR)/tests/app/app_screenshot_tests

# Reliability. `soak` runs the soak at full size (20,000 steps for each
# 3000-particle scene, 2,000 for the high-resolution one), ten times the
# input fuzz, the fuzz of the real program, 20,000 mutated scene files and
# the scaled, turned and moved scenes (the high-resolution one too) for
# 2,000 steps each;
# the test binaries run directly, so no per-test time limit applies. Each soak slosh takes a new
# seed from the clock unless LUMEQ_SOAK_SEED names one; it prints the seed.
.PHONY: soak test-asan memcheck
SOAK_DIR := $(BUILD_DIR)/tests/reliability
soak: build-tests
	@$(XVFB) sh -c 'export LUMEQ_SOAK_STEPS=20000 LUMEQ_FUZZ_EVENTS=10000 LUMEQ_PROGRAM_FUZZ=1 \
		LUMEQ_SCENE_FUZZ_CASES=20000 LUMEQ_PLACED_FUZZ_STEPS=2000 LUMEQ_SOAK_SEED=$${LUMEQ_SOAK_SEED:-$$(date +%s)}; \
		$(SOAK_DIR)/reliability_soak_tests && $(SOAK_DIR)/reliability_fuzz_tests && \
		$(SOAK_DIR)/reliability_program_tests && $(SOAK_DIR)/reliability_scene_file_fuzz_tests && \
		$(SOAK_DIR)/reliability_placed_scene_fuzz_tests'

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any undefined behaviour aborts. Tests without a display run with leak
# checking (scripts/lsan.supp names library leaks). GUI tests run without
# it: the GL driver is unloaded at exit and its leaks then have stacks that
# no suppression can name, while full unwinding on every allocation makes a
# single GUI test take over ten minutes; `make memcheck` checks the real
# program's leaks with the GL driver loaded instead.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
SANITIZER_GUI_ENV := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
test-asan:
	@scripts/install-deps build run test package
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMEQ_SANITIZE=ON -DLUMEQ_BUILD_TESTS=ON >/dev/null
	@env $(SANITIZER_ENV) cmake --build $(ASAN_DIR) -j $(JOBS)
	@$(XVFB) env $(SANITIZER_ENV) ctest --test-dir $(ASAN_DIR) -L unit --output-on-failure -j $(JOBS)
	@$(XVFB) env $(SANITIZER_GUI_ENV) ctest --test-dir $(ASAN_DIR) -L gui --output-on-failure -j $(JOBS)

# A short run of the real program under valgrind's memcheck.
memcheck: build
	@scripts/install-deps build run test memcheck
	@$(CONFIGURE) -DLUMEQ_BUILD_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR) --target close_window -j $(JOBS)
	@scripts/memcheck $(BUILD_DIR)
