# Lumeq: the two everyday commands are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
XVFB := xvfb-run -a -s "-screen 0 1600x1200x24"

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
