# What the Windows build needs and MinGW-w64 has no package for: the Brotli decoder, simdjson and
# GoogleTest, built from source. Brotli and simdjson come from Debian's source archive (the versions
# the Linux build uses), checked against the SHA-256 that Debian's source descriptions give; GoogleTest
# from Debian's googletest package.

enable_language(C)
# The executable's icon and version resource (paquet-windows/), compiled by MinGW's windres.
enable_language(RC)
# Wide-character Win32 calls throughout, Windows 10 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

set(KALUMO_SOURCES_EXTERNES "${CMAKE_BINARY_DIR}/sources-externes")

function(kalumo_source_debian nom url sha256 dossier)
    set(archive "${KALUMO_SOURCES_EXTERNES}/${nom}")
    if(NOT EXISTS "${KALUMO_SOURCES_EXTERNES}/${dossier}")
        message(STATUS "Sources de ${nom} (archive Debian)")
        file(DOWNLOAD "${url}" "${archive}" EXPECTED_HASH SHA256=${sha256} STATUS statut)
        list(GET statut 0 code)
        if(NOT code EQUAL 0)
            list(GET statut 1 texte)
            message(FATAL_ERROR "Téléchargement impossible de ${url} : ${texte}")
        endif()
        file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${KALUMO_SOURCES_EXTERNES}")
        file(REMOVE "${archive}")
    endif()
endfunction()

kalumo_source_debian(brotli_1.0.9.orig.tar.gz
    http://deb.debian.org/debian/pool/main/b/brotli/brotli_1.0.9.orig.tar.gz
    f9e8d81d0405ba66d181529af42a3354f838c939095ff99930da6aa9cdf6fe46 brotli-1.0.9)
kalumo_source_debian(simdjson_3.0.1.orig.tar.gz
    http://deb.debian.org/debian/pool/main/s/simdjson/simdjson_3.0.1.orig.tar.gz
    156b1bc5eb0561b2bd166b46d191fd3d95a3e709cc63761477d3b7aec2b6e9ed simdjson-3.0.1)

# The Brotli decoder alone (the encoder runs at build time, on the build machine).
set(brotli "${KALUMO_SOURCES_EXTERNES}/brotli-1.0.9/c")
add_library(brotlidec_windows STATIC
    ${brotli}/common/constants.c ${brotli}/common/context.c ${brotli}/common/dictionary.c
    ${brotli}/common/platform.c ${brotli}/common/transform.c
    ${brotli}/dec/bit_reader.c ${brotli}/dec/decode.c ${brotli}/dec/huffman.c ${brotli}/dec/state.c)
target_include_directories(brotlidec_windows SYSTEM PUBLIC ${brotli}/include)
target_compile_options(brotlidec_windows PRIVATE -O2 -w)
add_library(kalumo::brotlidec ALIAS brotlidec_windows)

set(simdjson "${KALUMO_SOURCES_EXTERNES}/simdjson-3.0.1/singleheader")
add_library(simdjson_windows STATIC ${simdjson}/simdjson.cpp)
target_include_directories(simdjson_windows SYSTEM PUBLIC ${simdjson})
target_compile_options(simdjson_windows PRIVATE -w)
add_library(simdjson::simdjson ALIAS simdjson_windows)

# nlohmann-json is header-only: its folder alone, not the whole of the build machine's /usr/include.
add_library(nlohmann_json_windows INTERFACE)
target_include_directories(nlohmann_json_windows SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/nlohmann-seul")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/nlohmann-seul")
file(CREATE_LINK /usr/include/nlohmann "${CMAKE_BINARY_DIR}/nlohmann-seul/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_windows)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

find_package(Threads REQUIRED)
