# The till's two everyday commands: `make run` and `make test`.
BUILD_DIR ?= build-cmake
JOBS ?= $(shell nproc)

.PHONY: setup configure build test test-core run bench clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target pos_bench
	@$(BUILD_DIR)/bench/pos_bench

clean:
	rm -rf $(BUILD_DIR)
