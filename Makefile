# The two set-up commands. Both install what is missing, then configure and build.
PRESET ?= ci
RUN_PRESET ?= release

.PHONY: all deps build test run bench format

all: build

deps:
	scripts/deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

test: build
	scripts/test $(PRESET)

run: deps
	cmake --preset $(RUN_PRESET)
	cmake --build --preset $(RUN_PRESET)
	scripts/run $(RUN_PRESET)

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
