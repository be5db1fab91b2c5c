.PHONY: setup build run test bench

# Every command below runs the Node.js and npm that the set-up brings into
# build/tools, whatever the machine has.
export PATH := $(CURDIR)/build/tools/bin:$(PATH)

setup:
	@bash scripts/setup.sh

build: setup
	@bash scripts/build.sh

run: build
	./build/app/tellaro

test: build
	@bash scripts/test.sh

bench: build
	@bash bench/run-all.sh
