# Entry points of the project. `make run` starts the product, `make test` checks everything.
SHELL := /bin/bash
.DEFAULT_GOAL := run

PAQUETS_DEBIAN := cmake g++ make pkg-config libgtest-dev libgmock-dev libbrotli-dev zlib1g-dev nlohmann-json3-dev \
	libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth chromium wrk libsimdjson-dev \
	clang libclang-rt-14-dev poppler-utils zbar-tools librsvg2-bin g++-mingw-w64-x86-64-posix wine64 wine libz-mingw-w64-dev googletest \
	nsis icoutils python3 curl
BUILD_HOTE := build
BUILD_WINDOWS := build-windows
# wine's own Windows folder for the tests (about 700 MB, made once by wineboot).
PREFIXE_WINE := $(abspath $(BUILD_WINDOWS))/wine
NPM_TEMOIN := node_modules/.package-lock.json

.PHONY: deps build build-ui build-hote windows run test test-unit test-hote test-windows test-e2e bench verifier

# Installs what is missing, and only that: silent when everything is present.
deps: $(NPM_TEMOIN)
	@manquants=$$(for p in $(PAQUETS_DEBIAN); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if ! command -v node >/dev/null; then manquants="$$manquants nodejs npm"; fi; \
	if [ -n "$$manquants" ]; then \
		echo "Installation des paquets Debian manquants :$$manquants"; \
		apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$manquants >/dev/null; \
	fi

$(NPM_TEMOIN): package-lock.json package.json
	@command -v npm >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm >/dev/null; }
	npm ci --no-audit --no-fund --loglevel=error
	@touch $@

build: build-ui build-hote

build-ui: deps
	npx vite build --logLevel warn

build-hote: deps build-ui
	@cmake -S . -B $(BUILD_HOTE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD_HOTE) -j2 -- --no-print-directory

# The Windows executable, cross-built with MinGW-w64: build-windows/src/kalumo-sobalo.exe, and the setup
# file that installs it, build-windows/KALUMO-Sobalo-<version>-Setup.exe (NSIS, paquet-windows/). The
# asset generator of the Linux build compresses the interface; the Brotli decoder and simdjson are built
# from Debian's sources (cmake/dependances_windows.cmake).
windows: build-hote
	@cmake -S . -B $(BUILD_WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
		-DKALUMO_GENERATEUR=$(abspath $(BUILD_HOTE))/src/kalumo-generateur-ressources >/dev/null
	@cmake --build $(BUILD_WINDOWS) -j2 -- --no-print-directory

# The window when a display exists, else the interface in the system browser (browser mode).
run: build
	$(BUILD_HOTE)/src/kalumo-sobalo

verifier: deps
	npx tsc --noEmit -p .
	npx eslint . --max-warnings 0
	npx prettier --check . --log-level warn

test-unit: deps
	npx vitest run

test-hote: build-hote
	cd $(BUILD_HOTE) && ctest --output-on-failure

# The Windows suites under wine, in a prefix of their own. wine's server is started first, detached
# from ctest's output (else ctest waits for it forever), and stopped at the end. wine links the Windows
# user's desktop and documents to this machine's home folder: the prefix gets folders of its own, so
# that the setup file's shortcuts and the saved files stay inside it.
test-windows: windows
	@export WINEPREFIX=$(PREFIXE_WINE) WINEDEBUG=-all; \
	mkdir -p $(PREFIXE_WINE); wineserver -p; \
	if [ -d $(PREFIXE_WINE)/drive_c ]; then wineboot >/dev/null 2>&1 </dev/null; \
	else echo "Préparation de wine (une fois)"; wineboot -i >/dev/null 2>&1 </dev/null; fi; \
	for lien in $(PREFIXE_WINE)/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos}; do \
		if [ -L "$$lien" ]; then rm "$$lien"; mkdir "$$lien"; fi; done; \
	cd $(BUILD_WINDOWS) && ctest --output-on-failure; statut=$$?; wineserver -k; exit $$statut

# The real window needs a display: the browser tests and the window tests run under their own Xvfb.
test-e2e: build
	xvfb-run -a -s "-screen 0 1280x1024x24" npx vitest run --config vitest.e2e.config.ts

test: verifier test-unit test-hote test-windows test-e2e

# nginx is the yardstick of the server's load benchmark: installed here, never needed by the tests.
bench: build
	@command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || { apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nginx-light >/dev/null; }
	npx vitest run --config bench/vitest.config.ts
	bench/serveur/charge.sh
