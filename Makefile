# Tolm: `make run` builds and starts the application, `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps test-deps configure build app test run bench clean

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

# Only the application and what it loads (its resource bundle).
app: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target tolm

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: test-deps build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

# ARGS: files to open, e.g. `make run ARGS=notes.md`.
run: app
	@$(BUILD_DIR)/bin/tolm $(ARGS)

bench: build
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bench/bin/*; do [ -x "$$b" ] && cmake/run-test "$$b" || exit 1; done

clean:
	rm -rf $(BUILD_DIR)
