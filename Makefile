# The two entry points of the project; both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
empty :=
space := $(empty) $(empty)

.PHONY: all deps configure build test sanitize tsan demo clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@echo "== Configuring the build in $(BUILD_DIR)/"
	@cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	@echo "== Building everything in $(BUILD_DIR)/ (a first build takes several minutes)"
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# ctest, ending with why each test that did not run was skipped.
test: build
	@echo "== Running the tests"
	@scripts/run-tests.sh $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 300

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (leak checking on), in a build tree of its own. SANITIZE_AREAS="host driver ..."
# builds and runs the tests of those areas only (CI does, to keep its time).
SANITIZE_DIR ?= build-sanitize
SANITIZE_AREAS ?=
sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DVEXOECAT_SANITIZE=address,undefined
ifeq ($(strip $(SANITIZE_AREAS)),)
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@scripts/sanitized-tests.sh $(SANITIZE_DIR) -j $(JOBS) --timeout 900
else
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target vexoecatd $(addprefix tests/,$(addsuffix /all,$(SANITIZE_AREAS)))
	@scripts/sanitized-tests.sh $(SANITIZE_DIR) -j $(JOBS) --timeout 900 -L '^($(subst $(space),|,$(strip $(SANITIZE_AREAS))))$$'
endif

# The suites where threads and processes meet, built with ThreadSanitizer.
TSAN_DIR ?= build-tsan
TSAN_AREAS ?= driver host e2e e2e_driver load trace board
# Left out: a test whose forked child starts threads of its own in a copy of a
# process that had threads, which this sanitizer's runtime cannot follow.
TSAN_EXCLUDE ?= ^BoardCommands.ManyThreadsOfTwoProcessesEachGetTheirOwnAnswer$$
tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DVEXOECAT_SANITIZE=thread
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(addsuffix _tests,$(TSAN_AREAS))
	@scripts/sanitized-tests.sh $(TSAN_DIR) -j $(JOBS) --timeout 900 -L '^($(subst $(space),|,$(strip $(TSAN_AREAS))))$$' -E '$(TSAN_EXCLUDE)'

# Builds what the demo needs, then runs examples/quickstart, examples/singleaxis and
# examples/homing against vexoecatd.
demo: configure
	@echo "== Building the host vexoecatd, its tools and the examples in $(BUILD_DIR)/ (a first build takes a few minutes)"
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vexoecatd vexoecat-sim vexoecat-mkcfg quickstart singleaxis homing
	@echo "== Running the demo"
	@examples/run-demo.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
