BUILD ?= build
JOBS ?= $(shell nproc)
# The product's executable: all that `make run` needs (the page and its asset table come with it).
PROGRAM := quorvix_merchant_desktop

.PHONY: deps configure program build run test

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Only the program: no tests, test build, benchmarks or tools beyond the ones that make its asset table.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAM)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: program
	bash scripts/run

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
