# Thin wrapper over CMake; the README lists these targets.
BUILD     ?= build
SANBUILD  ?= build-sanitize
BENCHBUILD ?= build-bench
FUZZBUILD ?= build-fuzz
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all build run test bench bench-process sanitize fuzz install format clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/lister

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALK_SANITIZE=ON
	cmake --build $(SANBUILD) -j $(JOBS)
	cd $(SANBUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DKALK_TESTS=OFF -DKALK_BENCH=ON
	cmake --build $(BENCHBUILD) -j $(JOBS)
	./$(BENCHBUILD)/bin/peer_bench
	./$(BENCHBUILD)/bin/store_bench

bench-process: build
	bash bench/process_bench.sh $(BUILD)/bin

fuzz:
	CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALK_TESTS=OFF -DKALK_FUZZ=ON
	cmake --build $(FUZZBUILD) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZBUILD)/bin

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANBUILD) $(BENCHBUILD) $(FUZZBUILD)
