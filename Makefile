# The two set-up commands of the README: `make run` and `make test`.
# Each installs what is missing, configures, builds and then runs.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: run serve test build bootstrap bench fuzz soak load cluster cluster-down web serve-web test-web clean

bootstrap:
	@./scripts/bootstrap

build/CMakeCache.txt: | bootstrap
	cmake -S . -B build $(GENERATOR) -DASKEW_WERROR=ON $(CMAKE_FLAGS)

build: bootstrap build/CMakeCache.txt
	cmake --build build -j $(JOBS)

run: build
	./scripts/run-game $(ARGS)

# The game's online back end on 127.0.0.1:8787 (SQLite); `make run` in another terminal
# plays against it.
serve: build
	./scripts/serve $(ARGS)

# The back end as a cluster on this machine: CLUSTER_SERVICES processes behind HAProxy on
# 127.0.0.1:CLUSTER_PORT, PostgreSQL under pg_auto_failover, all in build/cluster. `make run`
# plays against it with onlineServer set to http://127.0.0.1:$(CLUSTER_PORT) in Settings.json.
CLUSTER_SERVICES ?= 2
CLUSTER_PORT ?= 8790
cluster: build
	./scripts/cluster up --services $(CLUSTER_SERVICES) --port $(CLUSTER_PORT)

cluster-down:
	./scripts/cluster down

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	cmake -S . -B build-asan $(GENERATOR) -DASKEW_WERROR=ON -DASKEW_SANITIZER=address -DASKEW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS) --target askew_tests
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) -L address
	cmake -S . -B build-tsan $(GENERATOR) -DASKEW_WERROR=ON -DASKEW_SANITIZER=thread -DASKEW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG'
	cmake --build build-tsan -j $(JOBS) --target askew_tests
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L thread
	$(MAKE) test-web

# The browser build into build-web/ and a local server for it (SERVE_FLAGS: --port N,
# --bind 0.0.0.0 for a phone on the same network, --no-isolation).
web: bootstrap
	./scripts/web/build

SERVE_FLAGS ?=
serve-web: web
	./scripts/web/serve.py $(SERVE_FLAGS)

# The page in headless chromium with a phone's screen and touch, online against a native
# askew-services.
test-web: web build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target askew-services
	./scripts/web/test

bench: build
	for b in build/bench/*_bench; do $$b; done

# libFuzzer on every fuzz target for FUZZ_SECONDS each, growing a working corpus under
# build-fuzz/corpus from the committed seeds (fuzz/corpus); crashes land in build-fuzz/crashes.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	@./scripts/bootstrap fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz $(GENERATOR) -DASKEW_SANITIZER=fuzz -DASKEW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS) --target askew_fuzzers
	./scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The long runs: 1,000 SIGKILLs of a save-heavy session, 500 of askew-services among
# saved-game commits, and the engine soak of 10,000 request/pause/resume/cancel cycles
# under TSan and ASan.
SOAK_CYCLES ?= 10000
CRASH_KILLS ?= 1000
soak: build
	ASKEW_CRASH_KILLS=$(CRASH_KILLS) build/tests/crash/crash_safety_tests
	ASKEW_CRASH_KILLS=$(CRASH_KILLS) build/tests/crash/service_crash_tests
	cmake -S . -B build-tsan $(GENERATOR) -DASKEW_SANITIZER=thread -DASKEW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG'
	cmake --build build-tsan -j $(JOBS) --target engine_thread_tests
	ASKEW_SOAK_CYCLES=$(SOAK_CYCLES) build-tsan/tests/engine/engine_thread_tests --gtest_filter='EngineSoak.*'
	cmake -S . -B build-asan $(GENERATOR) -DASKEW_SANITIZER=address -DASKEW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS) --target engine_thread_tests
	ASKEW_SOAK_CYCLES=$(SOAK_CYCLES) build-asan/tests/engine/engine_thread_tests --gtest_filter='EngineSoak.*'

# Hundreds of simulated players against one and then two askew-services on a throw-away
# PostgreSQL, restarted and killed during the run; fails when an accepted score is lost.
# The same through HAProxy on 2 and 3 processes of a pg_auto_failover cluster whose primary
# dies a third of the way in (scripts/cluster). Then 32 players beside hostile clients (idle connections, a sign-in flood, deep pages);
# fails when the players' p99 reaches 50 ms.
LOAD_PLAYERS ?= 200
LOAD_SECONDS ?= 30
load: build
	cmake --build build -j $(JOBS) --target service_load
	build/bench/service_load --players $(LOAD_PLAYERS) --seconds $(LOAD_SECONDS) --processes 1
	build/bench/service_load --players $(LOAD_PLAYERS) --seconds $(LOAD_SECONDS) --processes 2
	build/bench/service_load --players $(LOAD_PLAYERS) --seconds $(LOAD_SECONDS) --cluster 2
	build/bench/service_load --players $(LOAD_PLAYERS) --seconds $(LOAD_SECONDS) --cluster 3
	build/bench/service_load --players 32 --seconds $(LOAD_SECONDS) --processes 1 --attack 1

clean:
	rm -rf build build-asan build-tsan build-fuzz build-web
