# The two commands of the README:
#   make run    install what is missing, build, run the example model
#   make test   install what is missing, build with sanitizers, run every test
# Build trees: build/release (make run), build/test (make test).

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: run test bootstrap build-release build-test bench clean

bootstrap:
	@tools/bootstrap.sh

build-release: bootstrap
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTVK_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

run: build-release
	@tools/run_example.sh build/release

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
	@echo "benchmarks built in build/bench/bin"

clean:
	rm -rf build
