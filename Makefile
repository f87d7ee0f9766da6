# The two entry points of the project; both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 300

# Builds what the demo needs, then runs examples/quickstart and examples/singleaxis against vexoecatd.
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vexoecatd vexoecat-mkcfg quickstart singleaxis
	@examples/run-demo.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
