# Thin wrapper over CMake; the README lists these targets.
BUILD        ?= build
SANBUILD     ?= build-sanitize
TSANBUILD    ?= build-tsan
BENCHBUILD   ?= build-bench
FUZZBUILD    ?= build-fuzz
DEBBUILD     ?= build-deb
PREFIX       ?= /usr/local
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Extra options for the first configure of a build folder, e.g. CMAKE_FLAGS=-DKALK_WITH_LIBEDIT=OFF
CMAKE_FLAGS  ?=
# The interpreter of the Python package kalk, for make python (empty: the one the build folder
# has, Debian's /usr/bin/python3 unless another was chosen)
PYTHON       ?=

.PHONY: all build run test sanitize tsan bench bench-process bench-python python fuzz install deb examples format clean

all: build

# Configures a build folder: configure BUILD_DIR OPTIONS. A configure step that fails leaves
# no half-made folder behind, so the next make configures afresh instead of finding no Makefile;
# CMake's logs of the failure, which its message names, are kept in BUILD_DIR/configure-logs.
define configure
	cmake -S . -B $(1) $(2) $(CMAKE_FLAGS) || { \
	  rm -rf $(1)/configure-logs; mkdir -p $(1)/configure-logs; \
	  for log in $(1)/CMakeFiles/*.log $(1)/CMakeFiles/*.yaml; do \
	    if [ -f "$$log" ]; then mv "$$log" $(1)/configure-logs/; fi; done; \
	  rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles $(1)/Makefile; \
	  echo "make: the configure failed; CMake's logs are kept in $(1)/configure-logs/:" \
	    $$(ls $(1)/configure-logs); exit 1; }
endef

# libedit is optional: a build folder made without it configures again once one of the files
# that the configure looked for (listed in the cache with those that were there) has appeared
# or gone, so a libedit installed since is found. Nothing changed, no configure.
define look_again_for_libedit
	@cache=$(BUILD)/CMakeCache.txt; \
	now=$$(sed -n 's/^KALK_LIBEDIT_PLACES:INTERNAL=//p' $$cache | tr ';' '\n' | \
	  while IFS= read -r place; do if [ -n "$$place" ] && [ -e "$$place" ]; then echo "$$place"; fi; done); \
	[ "$$now" = "$$(sed -n 's/^KALK_LIBEDIT_PLACES_PRESENT:INTERNAL=//p' $$cache | tr ';' '\n')" ] || \
	  $(call configure,$(BUILD),)
endef

$(BUILD)/Makefile:
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX))

build: $(BUILD)/Makefile
	$(look_again_for_libedit)
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone: lister, which it runs, and kalk; the tests are built by make test.
run: $(BUILD)/Makefile
	$(look_again_for_libedit)
	cmake --build $(BUILD) -j $(JOBS) --target kalk_lister kalk_cli
	$(BUILD)/bin/lister

# The tests need GoogleTest; a build folder made without it looks again, since it may have
# been installed since.
test: $(BUILD)/Makefile
	$(look_again_for_libedit)
	@grep -q '^KALK_HAVE_TESTS:INTERNAL=1' $(BUILD)/CMakeCache.txt || $(call configure,$(BUILD),)
	@grep -q '^KALK_HAVE_TESTS:INTERNAL=1' $(BUILD)/CMakeCache.txt || \
	  { echo "make test: GoogleTest is missing; install it with: apt-get install libgtest-dev"; exit 1; }
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(call configure,$(SANBUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALK_SANITIZE=ON)
	cmake --build $(SANBUILD) -j $(JOBS)
	cd $(SANBUILD) && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer on the tests that run threads and on the threaded example.
tsan:
	$(call configure,$(TSANBUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALK_TSAN=ON)
	cmake --build $(TSANBUILD) -j $(JOBS) --target kalk_threads_test kalk_api_test kalk_api_c_test kalk_example_threads kalk_example_pool kalk_example_batch \
	  kalk_api_agreement_test kalk_api_first_call_test kalk_engine_test kalk_program_test kalk_cli kalk_api_c_cpp_test \
	  kalk_api_c_double_test_real80 kalk_api_c_double_test_long_double_64
	cd $(TSANBUILD) && ctest --output-on-failure -j $(JOBS) -R 'Threads|Api|Engine|Program|Example|Agreement'

bench:
	$(call configure,$(BENCHBUILD),-DCMAKE_BUILD_TYPE=Release -DKALK_TESTS=OFF -DKALK_BENCH=ON)
	cmake --build $(BENCHBUILD) -j $(JOBS)
	./$(BENCHBUILD)/bin/peer_bench
	./$(BENCHBUILD)/bin/program_bench
	./$(BENCHBUILD)/bin/threads_bench
	./$(BENCHBUILD)/bin/store_bench

bench-process: build
	bash bench/process_bench.sh $(BUILD)/bin

# The Python package kalk alone, in $(BUILD)/python/kalk (make install puts it under PREFIX).
python: $(BUILD)/Makefile
	$(if $(PYTHON),cmake -S . -B $(BUILD) -DPython3_EXECUTABLE=$(PYTHON))
	@grep -q '^KALK_HAVE_PYTHON:INTERNAL=1' $(BUILD)/CMakeCache.txt || \
	  { echo "make python: pybind11 or numpy is missing for $$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' $(BUILD)/CMakeCache.txt);" \
	    "install them with: apt-get install pybind11-dev python3-dev python3-numpy, or choose another with PYTHON=/path/to/python3"; \
	  exit 1; }
	cmake --build $(BUILD) -j $(JOBS) --target kalk_python

# bench/python_bench.py: programs over numpy arrays against numpy's longdouble and numexpr,
# and the cost of a call from Python (needs python3-numexpr).
bench-python: python
	PYTHONPATH=$(BUILD)/python $$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' $(BUILD)/CMakeCache.txt) bench/python_bench.py

fuzz:
	CXX=clang++ $(call configure,$(FUZZBUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALK_TESTS=OFF -DKALK_FUZZ=ON)
	cmake --build $(FUZZBUILD) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZBUILD)/bin

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Debian packages kalk, libkalk1 and libkalk-dev in DEBBUILD/packages/, from a Release build
# for the prefix /usr (cmake/KalkPackages.cmake); needs dpkg-dev and file.
deb:
	$(call configure,$(DEBBUILD),-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKALK_TESTS=OFF)
	cmake --build $(DEBBUILD) -j $(JOBS)
	rm -rf $(DEBBUILD)/packages
	cd $(DEBBUILD) && cpack -G DEB && rm -rf packages/_CPack_Packages

# Installs into a temporary prefix, builds the examples as separate projects against it alone
# and compares what they print with kalk --json.
examples: build
	bash examples/check.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c')

clean:
	rm -rf $(BUILD) $(SANBUILD) $(TSANBUILD) $(BENCHBUILD) $(FUZZBUILD) $(DEBBUILD)
