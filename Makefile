# Front door for sysops and developers: `make play` and `make test` do all set-up.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
BENCHDIR  ?= build-bench
FUZZDIR   ?= build-fuzz
DEBDIR    ?= build-deb
GAMEDIR   ?= $(CURDIR)/play
DEB_PKGS  := g++ cmake make pkg-config libsodium-dev libsqlite3-dev libarchive-dev libwebsockets-dev fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
# Only the tests run these: the stock RLogin and telnet clients against the door game server,
# a headless Chromium driven by Selenium against its page, nginx for the proxy example.
TEST_PKGS := rsh-client telnet chromium chromium-driver python3-selenium nginx-light openssl
SUDO      := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: web all deps build game asan test play install bench bench-server soak soak-server fuzz deb deb-check clean

all: build

# Install only what is missing, so a ready machine never touches apt.
deps:
	@missing=$$(for p in $(DEB_PKGS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

# The page's terminal emulator, as web/package-lock.json pins it (npm ci in
# web/); Debian's npm only when there is no npm at all.
web:
	@command -v npm >/dev/null || { echo "Installing: npm"; $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq npm; }
	@if [ ! -f web/node_modules/@xterm/xterm/lib/xterm.js ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then \
	  cd web && npm ci --no-audit --no-fund; \
	fi

build: DEB_PKGS += $(TEST_PKGS)
# The benchmarks are compiled with the tests (not run), so none of them rots unseen.
build: deps web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNO_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The door, varno-setup, varno-admin and varno-server only, without the tests: what a sysop needs.
game: deps web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target varno varno-setup varno-admin varno-server

asan: deps web
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVARNO_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

# The recordings' test plays a recorded visit back with the standard player.
test: DEB_PKGS += asciinema
test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

install: game
	@mkdir -p "$(GAMEDIR)"
	install -m 755 $(BUILD)/varno "$(GAMEDIR)/varno"
	@if [ -x $(BUILD)/varno-setup ]; then install -m 755 $(BUILD)/varno-setup "$(GAMEDIR)/varno-setup"; fi
	@if [ -x $(BUILD)/varno-admin ]; then install -m 755 $(BUILD)/varno-admin "$(GAMEDIR)/varno-admin"; fi
	@if [ -x $(BUILD)/varno-server ]; then install -m 755 $(BUILD)/varno-server "$(GAMEDIR)/varno-server"; fi
	@if [ -d $(BUILD)/web ]; then install -d "$(GAMEDIR)/web" && install -m 644 $(BUILD)/web/* "$(GAMEDIR)/web/"; fi
	@# A screen the sysop has already (perhaps his own) is kept.
	@for f in data/*.dat; do [ -e "$$f" ] && [ ! -e "$(GAMEDIR)/$${f#data/}" ] && install -m 644 "$$f" "$(GAMEDIR)/"; done; true
	@if [ -x "$(GAMEDIR)/varno-setup" ] && [ ! -e "$(GAMEDIR)/varno.def" ]; then "$(GAMEDIR)/varno-setup" --players 100 --gangs 10 --plays 5 "$(GAMEDIR)"; fi
	@echo "Game installed in $(GAMEDIR)"

# A game directory that exists keeps its files and screens; only the programs
# are brought up to date, so the session runs what was just built.
play: game
	@if [ -e "$(GAMEDIR)/varno" ]; then \
	  install -m 755 $(BUILD)/varno "$(GAMEDIR)/varno"; \
	  if [ -x $(BUILD)/varno-setup ]; then install -m 755 $(BUILD)/varno-setup "$(GAMEDIR)/varno-setup"; fi; \
	  if [ -x $(BUILD)/varno-admin ]; then install -m 755 $(BUILD)/varno-admin "$(GAMEDIR)/varno-admin"; fi; \
	  if [ -x $(BUILD)/varno-server ]; then install -m 755 $(BUILD)/varno-server "$(GAMEDIR)/varno-server"; fi; \
	else \
	  $(MAKE) --no-print-directory install GAMEDIR="$(GAMEDIR)"; \
	fi
	cd "$(GAMEDIR)" && ./varno LOCAL

bench: deps web
	cmake -S . -B $(BENCHDIR) -DCMAKE_BUILD_TYPE=Release -DVARNO_BENCH=ON -DVARNO_TESTS=OFF >/dev/null
	cmake --build $(BENCHDIR) -j $(JOBS)
	@for b in $(BENCHDIR)/bench/*; do [ -x "$$b" ] && [ -f "$$b" ] && { echo "== $$b"; "$$b"; }; done; true

# Connect-to-intro through varno-server against the door alone, and its stop;
# then key to screen through its WebSocket against its telnet side.
bench-server: build
	$(BUILD)/tests/varno_server_bench 30
	$(BUILD)/tests/varno_web_bench 50

# Many nodes of the real door played at once on a game of 9,999 players:
# figures for each node count, then the invariants; a run with doors killed
# at random follows.
SOAK_NODES   ?= 8 32 64
SOAK_SECONDS ?= 30
soak: build
	$(BUILD)/tests/varno_soak --nodes "$(SOAK_NODES)" --seconds $(SOAK_SECONDS)

# The same callers as a network's, logging in through varno-server over RLogin.
SOAK_SERVER_NODES ?= 8 32 64 128
soak-server: build
	$(BUILD)/tests/varno_soak --via-server --nodes "$(SOAK_SERVER_NODES)" --seconds $(SOAK_SECONDS)

FUZZ_SECONDS ?= 60
fuzz: DEB_PKGS += clang
fuzz: deps web
	CXX=clang++ cmake -S . -B $(FUZZDIR) -DCMAKE_BUILD_TYPE=Debug -DVARNO_FUZZ=ON -DVARNO_TESTS=OFF >/dev/null
	cmake --build $(FUZZDIR) -j $(JOBS)
	@for f in $(FUZZDIR)/fuzz/fuzz_*; do [ -x "$$f" ] || continue; n=$$(basename $$f); \
	  mkdir -p fuzz/corpus/$$n; echo "== $$n"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) fuzz/corpus/$$n || exit 1; done

# The Debian package of the programs, screens and README (CPack; the
# libraries it needs found by dpkg-shlibdeps), in $(DEBDIR).
deb: DEB_PKGS += dpkg-dev
deb: deps web
	cmake -S . -B $(DEBDIR) -DCMAKE_BUILD_TYPE=Release -DVARNO_TESTS=OFF >/dev/null
	cmake --build $(DEBDIR) -j $(JOBS)
	cd $(DEBDIR) && rm -f varno_*.deb && cpack -G DEB >/dev/null && ls varno_*.deb

# The package unpacked into a scratch root and a game directory made from it.
deb-check: deb
	sh tests/deb_check.sh $(DEBDIR)/varno_*.deb

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHDIR) $(FUZZDIR) $(DEBDIR)
