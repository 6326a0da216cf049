# The two commands of the README:
#   make run    install what is missing, build, run the example models
#   make test   install what is missing, build with sanitizers, run every test
# Build trees: build/release (make run), build/test (make test).
#   make bench  build the benchmarks (build/bench) and run every one of them,
#               printing their tables (tools/run_bench.sh)
#   make install  build the release tree and install the runtime into
#                 PREFIX (default /usr/local): runners, libraries, headers,
#                 data and the CMake package of users' models
#   make package  the Debian package tavrik_<version>_amd64.deb in build/release
#   make fuzz   build the fuzz targets with clang (build/fuzz) and run each for
#               FUZZ_SECONDS seconds (default 60); not part of make test

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: run test bootstrap build-release build-test install package bench fuzz clean

bootstrap:
	@tools/bootstrap.sh

build-release: bootstrap
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTVK_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

run: build-release
	@tools/run_example.sh build/release

PREFIX ?= /usr/local
install: build-release
	@cmake --install build/release --prefix "$(PREFIX)"

package: build-release
	@cd build/release && cpack -G DEB

build-test: bootstrap
	@cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DTVK_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)

test: build-test
	@cd build/test && ctest --output-on-failure -j $(JOBS)

bench:
	@tools/bootstrap.sh --bench
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTVK_BUILD_TESTS=OFF -DTVK_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@tools/run_bench.sh build/bench

FUZZ_SECONDS ?= 60
fuzz:
	@tools/bootstrap.sh --fuzz
	@cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DTVK_BUILD_TESTS=OFF -DTVK_BUILD_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_all
	@tools/run_fuzz.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
