# The till's two everyday commands: `make run` and `make test`.
BUILD_DIR ?= build-cmake
JOBS ?= $(shell nproc)

.PHONY: setup pages configure build test run bench clean

setup:
	@bash scripts/setup.sh

# The window embeds the built pages, so they are built before the core.
pages: setup
	@bash scripts/ui-build.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: pages configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@bash scripts/test.sh $(BUILD_DIR)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target pos_bench
	@$(BUILD_DIR)/bench/pos_bench

clean:
	rm -rf $(BUILD_DIR) build
