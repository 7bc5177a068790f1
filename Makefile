# The till's two everyday commands: `make run` and `make test`.
BUILD_DIR ?= build-cmake
JOBS ?= $(shell nproc)
# One line per step; the compiler's own warnings and errors still come through in full.
MAKEFLAGS += --no-print-directory

.PHONY: setup pages configure build test run bench bench-pages clean

setup:
	@echo "== setup"
	@bash scripts/setup.sh

# The window embeds the built pages, so they are built before the core.
pages: setup
	@bash scripts/ui-build.sh

# CMake reconfigures by itself when a CMakeLists.txt changes. A new build folder uses Ninja,
# whose check of a build with nothing to do takes a fraction of a second (make's reads every
# target's header list); a folder made another way keeps its generator.
configure: setup
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: pages configure
	@echo "== core"
	@bash scripts/build-core.sh $(BUILD_DIR) $(JOBS)

test: build
	@bash scripts/test.sh $(BUILD_DIR)

run: build
	@bash scripts/run.sh $(BUILD_DIR)

bench: configure
	@echo "== benchmarks"
	@bash scripts/build-core.sh $(BUILD_DIR) $(JOBS) pos_bench
	@$(BUILD_DIR)/bench/pos_bench
	@echo "== the sale beside its peer (a Node till on better-sqlite3)"
	@bash scripts/build-core.sh $(BUILD_DIR) $(JOBS) pos_sale_peer
	@if bash bench/peer/install.sh; then $(BUILD_DIR)/bench/pos_sale_peer; else $(BUILD_DIR)/bench/pos_sale_peer --no-peer; fi
	@echo "== load run (POS_LOAD_SECONDS shortens it)"
	@bash scripts/build-core.sh $(BUILD_DIR) $(JOBS) pos_load
	@$(BUILD_DIR)/bench/pos_load
	@echo "== memory run"
	@bash scripts/build-core.sh $(BUILD_DIR) $(JOBS) pos_memory
	@bash scripts/memory-bench.sh $(BUILD_DIR)/bench/pos_memory

# Page speed in Chromium against the loopback host (bench/pages); each prints its own table.
bench-pages: build
	@echo "== page benchmarks"
	@cd ui && DORVO_POS_BIN="$(CURDIR)/$(BUILD_DIR)/src/shell/dorvo-pos" npx vitest run --config vitest.bench-pages.config.ts
	@node bench/pages/sale_page.mjs $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build
