.PHONY: setup build run test bench package package-test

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

# A .deb of build/app, checked by lintian.
package: build
	@bash scripts/package.sh
	lintian --fail-on error build/tellaro_*.deb

# Installs, runs and removes the package in a fresh Debian 12 root (slow: not part of test).
package-test: package
	@bash scripts/package-test.sh
