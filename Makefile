# The two set-up commands, `make run` and `make test`, install what is missing first (through
# scripts/deps, which names every package before it installs it), then configure and build.
# `make build` only configures and builds.
PRESET ?= ci
RUN_PRESET ?= release

FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
FUZZ_HARNESSES ?=

.PHONY: all deps build test run bench format format-check fuzz

all: build

deps:
	scripts/deps

build:
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

test: deps format-check
	$(MAKE) build PRESET=$(PRESET)
	scripts/test $(PRESET)

# Only the program (with its assets link): the tests and benchmarks are `make test`'s and
# `make bench`'s. scripts/deps has installed what scripts/run starts (the dev agent's packages).
run: deps
	cmake --preset $(RUN_PRESET)
	cmake --build --preset $(RUN_PRESET) --target telmor-client
	scripts/run $(RUN_PRESET)

# Builds the release preset (which has the benchmarks) and runs every benchmark program.
bench: deps
	cmake --preset release
	cmake --build --preset release
	scripts/bench release

# Each libFuzzer harness for FUZZ_SECONDS, FUZZ_JOBS at a time (see README, Fuzzing).
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/fuzz $(FUZZ_HARNESSES)

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# Run by `make test` (and so by CI) before the build: a misformatted file fails the run.
format-check:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
