# The two commands a developer needs on a fresh Debian 12 machine:
#   make test   install what is missing, build the dev preset, run every test
#   make run    install what is missing, build the release preset, start the program
.PHONY: all deps peers test build run bench format format-check clean screens

SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

all: build

deps:
	@scripts/install-deps.sh

# The protocol peers (node packages) the tests talk to, in build/peers.
peers:
	@scripts/install-peers.sh build/peers

build/dev/build.ninja:
	cmake --preset dev

build: deps build/dev/build.ninja
	cmake --build --preset dev

test: peers build
	ctest --preset dev

# Renders the main screens offscreen to build/screens/*.png, to look at.
screens: build
	mkdir -p build/screens
	QT_QPA_PLATFORM=offscreen build/dev/screens/larkspire-screens build/screens

build/release/build.ninja:
	cmake --preset release

release: deps build/release/build.ninja
	cmake --build --preset release

run: release
	@if [ -x build/release/src/app/larkspire ]; then \
		exec build/release/src/app/larkspire; \
	else \
		echo "build/release/src/app/larkspire is missing: the release build did not produce the program."; \
	fi

bench: release
	@scripts/run-benchmarks.sh build/release/bench

format:
	clang-format -i $(SOURCES)

# Fails, naming the files, when any source differs from what clang-format writes.
format-check: deps
	@clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf build
