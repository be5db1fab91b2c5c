.PHONY: setup build run test bench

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
