# Tolm: `make run` builds and starts the application, `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/bin/tolm ]; then \
		$(BUILD_DIR)/bin/tolm $(ARGS); \
	else \
		echo "Tolm is built, but the application window is not built yet."; \
	fi

bench: build
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bench/bin/*; do [ -x "$$b" ] && cmake/run-test "$$b" || exit 1; done

clean:
	rm -rf $(BUILD_DIR)
