# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build (cross-compiled by scripts/build-windows): which sources
# are Windows rows, the tests that run under wine, and the zip.

# nlohmann-json is header-only: Debian's headers, seen through a folder of
# their own, since the package's target would put the build machine's
# /usr/include (glibc's headers) before MinGW's.
set(FQ36_JSON_HEADERS ${CMAKE_BINARY_DIR}/json-include)
if(NOT EXISTS ${FQ36_JSON_HEADERS}/nlohmann/json.hpp)
  find_file(FQ36_JSON_HPP nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  get_filename_component(json_dir ${FQ36_JSON_HPP} DIRECTORY)
  file(MAKE_DIRECTORY ${FQ36_JSON_HEADERS})
  file(CREATE_LINK ${json_dir} ${FQ36_JSON_HEADERS}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${FQ36_JSON_HEADERS})

# Windows 10's console API (virtual-terminal output) and UTF-16 names throughout.
# The C99 printf of MinGW (%zu, %lld), as glibc has it. MinGW's GCC checks
# "printf" formats against Microsoft's printf, which the program does not
# use; the Linux build checks the same formats against C99's.
# gmtime_r and localtime_r, as POSIX has them.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE __USE_MINGW_ANSI_STDIO=1
  _POSIX_THREAD_SAFE_FUNCTIONS)
add_compile_options(-Wno-format)

# The POSIX rows that the *_windows.cc files replace.
set(FQ36_POSIX_SOURCES
  platform/sys.cc platform/privileges.cc platform/bounded_write.cc
  terminal/terminal_console.cc terminal/terminal_modes.cc terminal/terminal_input.cc
  terminal/terminal_frame.cc
  files/file_replacement.cc files/file_lock.cc files/text_files.cc files/file_place.cc
  files/standard_output.cc files/state_folder.cc journal/sqlite_store.cc journal/postgresql_store.cc
  ports/tty_ports.cc ports/bridge_link.cc ports/io_ports.cc ports/exchange_priority.cc
  ports/link_backends.cc)

function(fq36_windows_sources list)
  set(sources ${${list}})
  list(FILTER sources EXCLUDE REGEX "_posix\\.cc$")
  foreach(file ${FQ36_POSIX_SOURCES})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  set(${list} ${sources} PARENT_SCOPE)
endfunction()

# Tests that need POSIX (fork, pseudo-terminals, termios, the POSIX rows
# themselves) stay with the Linux build; the rest run here under wine.
set(FQ36_POSIX_TESTS
  terminal/terminal_console_test.cc terminal/terminal_renderer_test.cc files/file_replacement_test.cc
  ports/tty_ports_test.cc ports/io_ports_test.cc ports/bridge_link_test.cc
  ports/link_backends_test.cc ports/vcd_tap_test.cc link/link_wait_test.cc
  shell/probe_test.cc shell/screen_help_test.cc sim/sim_backend_test.cc sim/sim_state_test.cc
  shell/pc_type_test.cc shell/startup_test.cc
  journal/journal_test.cc)  # the journal's stores are SQLite and PostgreSQL

function(fq36_windows_tests)
  # GoogleTest from Debian's sources, built with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(tests)
  foreach(dir ${FQ36_DIRS} tests)
    file(GLOB dir_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cc)
    list(APPEND tests ${dir_tests})
  endforeach()
  list(FILTER tests EXCLUDE REGEX "_posix_test\\.cc$")
  list(FILTER tests EXCLUDE REGEX "/tests/[^/]*_test\\.cc$")  # they run the program (fork)
  foreach(file ${FQ36_POSIX_TESTS})
    list(REMOVE_ITEM tests ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cc)
  list(FILTER support EXCLUDE REGEX
    "/(script_console|run_binary|fake_sys|fake_bridge|postgres_server)\\.cc$|_posix\\.cc$")
  add_executable(fq36adj_tests ${tests} ${support})
  target_link_libraries(fq36adj_tests PRIVATE fq36core fq36script gtest gtest_main)
  add_dependencies(fq36adj_tests fq36adj)
  target_include_directories(fq36adj_tests PRIVATE ${CMAKE_BINARY_DIR}/generated)
  target_compile_definitions(fq36adj_tests PRIVATE
    FQ36ADJ_BINARY="$<TARGET_FILE:fq36adj>"
    FQ36ADJ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    FQ36ADJ_PROJECT_VERSION="${PROJECT_VERSION}")
  # One run of the whole binary: wine starts in about a second, once per test would be minutes.
  # Names that differ only in letter case are one file on Windows; the
  # running link's test compares a profile name's address, which is one only
  # where the linker merges equal strings (ELF's does, PE's does not).
  add_test(NAME windows.unit_tests COMMAND fq36adj_tests --gtest_brief=1
    --gtest_filter=-DataFilesTest.ExactNameWinsOverOtherCases:RunningLink.AnInnerLinkPutsTheOuterOneBackWithAllItHeld)
  set_tests_properties(windows.unit_tests PROPERTIES TIMEOUT 300)
endfunction()

# cpack -G ZIP: fq36adj-<version>-win64.zip with the program, the README and
# the Windows notes, the licence, the example data files and the bridge firmware.
function(fq36_windows_package)
  install(TARGETS fq36adj RUNTIME DESTINATION .)
  install(FILES README.md doc/windows.md DESTINATION .)
  install(FILES LICENSE RENAME LICENSE.txt DESTINATION .)
  install(DIRECTORY data/ DESTINATION examples PATTERN "*.usp" EXCLUDE)
  if(FQ36_HAVE_BRIDGE_FIRMWARE)
    install(FILES ${CMAKE_BINARY_DIR}/bridge/fq36bridge.hex DESTINATION bridge)
  endif()
  set(CPACK_PACKAGE_NAME fq36adj PARENT_SCOPE)
  set(CPACK_PACKAGE_VENDOR "fq36adj maintainers" PARENT_SCOPE)
  set(CPACK_SYSTEM_NAME win64 PARENT_SCOPE)
  set(CPACK_GENERATOR ZIP PARENT_SCOPE)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON PARENT_SCOPE)
  set(CPACK_STRIP_FILES ON PARENT_SCOPE)
endfunction()
