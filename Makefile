BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
