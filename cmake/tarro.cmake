# Helpers that every subsystem folder uses, so that a folder's CMakeLists.txt is a line or two.

set(TARRO_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Every target's sources are compiled in batches of sixteen, one translation unit per batch: the headers are
# parsed and their inline code generated once per batch instead of once per file, which makes a build from
# nothing several times faster (sixteen took a quarter off the test programs' compile time and a fifth off the
# libraries' against eight). A file's helpers in an unnamed namespace therefore share a scope with the other
# files of its batch: give them names of their own, or share one definition through a header.
option(TARRO_UNITY "Compile each target's sources in batches" ON)
if(TARRO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# Programs link with lld where it is installed: the test programs are large, and it links them in about half
# the time.
find_program(TARRO_LLD ld.lld)
if(TARRO_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Every file is compiled with _REENTRANT, which the windowing and GLib packages' flags add to their users: GCC
# uses a precompiled header only where each macro its headers test is defined as when it was made.
add_compile_definitions(_REENTRANT)

# The compiler's intermediate files go through pipes, not the temporary folder; the checking builds (sanitizers,
# fuzzing) keep line tables only, which is what their reports print, at a fraction of the full debug info's size.
add_compile_options(-pipe)
if(TARRO_SANITIZE OR TARRO_TSAN OR TARRO_FUZZ)
  add_compile_options(-g1)
endif()

# The sanitizer build's programs are linked at a fixed address (-no-pie): a position-independent test program
# of this size carries millions of dynamic relocations (the sanitizers' metadata points everywhere), and
# applying them cost each of the suite's thousands of test processes about 0.15 s of system time at start.
if(TARRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -no-pie)
endif()

# A sanitizer build compiled by clang also builds the fuzz targets (target fuzz_targets, not part of `all`),
# from the same objects as the tests: everything is compiled with the coverage counters that the fuzzer
# follows. Only the edge counters and their table: the comparison tracing of a dedicated fuzz build would slow
# every test of the suite. A test program's own sources are part of no fuzz target: they are compiled without
# the counters (a sixth less compile time, a third smaller objects).
set(TARRO_TEST_PROGRAM_OPTIONS)
if(TARRO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT TARRO_FUZZ)
  set(TARRO_FUZZ_TARGETS ON)
  add_compile_options(-fsanitize-coverage=inline-8bit-counters,pc-table)
  set(TARRO_TEST_PROGRAM_OPTIONS -fno-sanitize-coverage=inline-8bit-counters,pc-table)
endif()

# HOT libraries (tarro_library's option: the rasteriser and the display list, which every played frame runs)
# are optimised in the sanitizer build as well: unoptimised, they took most of the time of the suite's played
# games. The sanitizers check them all the same; their precompiled header is made with the same options.
set(TARRO_HOT_OPTIONS)
if(TARRO_SANITIZE)
  set(TARRO_HOT_OPTIONS -O2)
endif()

if(TARRO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(TARRO_FUZZ)
  # The libraries get coverage instrumentation; only the fuzz executables link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled headers: the standard headers most files include (and for the test programs the test framework)
# are parsed once per build tree and reused by every library, test, benchmark and fuzz target, instead of once
# per compiled batch; the libraries over the platform library's generated native declarations reuse a header
# that adds those (tarro_platform_pch_in). A reused header must be compiled with the same language options as
# its users, so the headers are compiled by targets of their own that carry only the tree-wide options; a
# target with options of its own that change the language (floating-point contraction, say) opts out with
# tarro_no_pch(<target>).
option(TARRO_PCH "Reuse precompiled standard and test-framework headers" ON)
if(TARRO_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/generated/pch_anchor.cpp "// The precompiled headers' own target.\n")
endif()

# tarro_use_pch(<target> library|library_hot|tests|platform): the target compiles with that precompiled header
# (whose target is made on first use, the test framework's where its package was found, the platform one after
# the script libraries' generation).
function(tarro_use_pch target kind)
  if(NOT TARRO_PCH)
    return()
  endif()
  if(NOT TARGET tarro_pch_${kind})
    set(header ${kind})
    add_library(tarro_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/generated/pch_anchor.cpp)
    target_compile_options(tarro_pch_${kind} PRIVATE ${TARRO_WARNINGS})
    if(kind STREQUAL "library_hot")
      set(header library)
      target_compile_options(tarro_pch_${kind} PRIVATE ${TARRO_HOT_OPTIONS})
    endif()
    target_precompile_headers(tarro_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/precompiled/${header}.h)
    if(kind STREQUAL "tests")
      target_link_libraries(tarro_pch_tests PRIVATE GTest::gtest GTest::gmock)
    endif()
    if(kind STREQUAL "platform")
      target_include_directories(tarro_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
      add_dependencies(tarro_pch_${kind} scripts_platform_generate scripts_core_generate)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM tarro_pch_${kind})
endfunction()

# tarro_targets_in(<dir> <var>): every target below `dir` that compiles sources (not the interface libraries
# and custom targets), in <var>.
function(tarro_targets_in dir var)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    tarro_targets_in(${d} below)
    list(APPEND found ${below})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# tarro_platform_pch_in(<dir>): the libraries below `dir` that compile against the platform library's
# generated native declarations (the library itself and every library that waits for its generation) reuse
# the platform header (platform.h) in place of the plain one: it cut their compile time by more than half.
# Run once the whole tree is configured, so that a folder's CMakeLists.txt needs nothing for it.
function(tarro_platform_pch_in dir)
  if(NOT TARRO_PCH)
    return()
  endif()
  tarro_targets_in(${dir} targets)
  foreach(t IN LISTS targets)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(waits ${t} MANUALLY_ADDED_DEPENDENCIES)
    if((t STREQUAL "scripts_platform" OR "scripts_platform_generate" IN_LIST waits)
       AND reused STREQUAL "tarro_pch_library")
      tarro_use_pch(${t} platform)
    endif()
  endforeach()
endfunction()

# tarro_no_pch(<target>): the target parses its headers itself.
function(tarro_no_pch target)
  set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON PRECOMPILE_HEADERS_REUSE_FROM "")
endfunction()

# The object libraries of the running system: the builtin and platform script libraries and the platform
# library's natives. Their hand-written members replace the generated weak fallbacks only when their objects are
# part of the program's own link (an archived strong definition that nothing else pulls in loses to the
# fallback), so every program and test binary that runs the platform library links this list directly.
set(TARRO_RUNTIME_OBJECTS scripts_core scripts_platform natives_events natives_events_product natives_display
  text_classic_natives text_engine_classes net_rtmp_interop net_p2p
  platform_services_extensions platform_services_globalization_natives platform_services_stagetext_natives
  platform_services_sensors_natives platform_services_gameinput
  diag_sampler diag_telemetry_natives)

# tarro_library(<name> [OBJECT] [HOT] [DEPS <targets>...] [PUBLIC_DEPS <targets>...] [EXCLUDE <files>...])
# A static library from every .cpp/.c file of the current folder (not its subfolders that have their own
# CMakeLists.txt). The include root is the source tree, so headers are included as "vm/gc/page_heap.h".
# OBJECT makes an object library instead: for natives whose strong definitions must replace generated weak
# fallbacks (an archive member that nothing else pulls in would lose to them); executables link it directly.
# HOT: compiled with TARRO_HOT_OPTIONS (optimised in the sanitizer build).
function(tarro_library name)
  cmake_parse_arguments(ARG "OBJECT;HOT" "" "DEPS;PUBLIC_DEPS;EXCLUDE;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.c)
  # Subfolders without a CMakeLists.txt of their own belong to this library.
  foreach(f IN LISTS nested)
    set(d ${f})
    set(own TRUE)
    while(NOT d STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      get_filename_component(d ${d} DIRECTORY)
      if(NOT d STREQUAL CMAKE_CURRENT_SOURCE_DIR AND EXISTS ${d}/CMakeLists.txt)
        set(own FALSE)
        break()
      endif()
    endwhile()
    if(own)
      list(APPEND sources ${f})
    endif()
  endforeach()
  foreach(x IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_DEPS})
    return()
  endif()
  if(ARG_OBJECT)
    add_library(${name} OBJECT ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${TARRO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_DEPS})
  if(ARG_HOT AND TARRO_HOT_OPTIONS)
    target_compile_options(${name} PRIVATE ${TARRO_HOT_OPTIONS})
    tarro_use_pch(${name} library_hot)
  else()
    tarro_use_pch(${name} library)
  endif()
endfunction()

# tarro_tests(<label> [DEPS <targets>...])
# One GoogleTest executable `test_<label>` from every .cpp of the current tests folder; each test is a CTest
# case labelled <label>, so `ctest -L <label>` runs one subsystem's tests.
function(tarro_tests label)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A subfolder with a CMakeLists.txt of its own is its own test program.
  file(GLOB_RECURSE nested_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list IN LISTS nested_lists)
    get_filename_component(nested ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  tarro_gtest_executable(test_${label} ${label} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

# tarro_gtest_executable(<target> <label> SOURCES <files>... DEPS <targets>...)
# A GoogleTest executable whose tests are CTest cases with the label.
function(tarro_gtest_executable target label)
  cmake_parse_arguments(ARG "" "FILTER" "SOURCES;DEPS" ${ARGN})
  set(filter)
  if(ARG_FILTER)
    set(filter TEST_FILTER ${ARG_FILTER})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TARRO_WARNINGS} ${TARRO_TEST_PROGRAM_OPTIONS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  tarro_use_pch(${target} tests)
  target_compile_definitions(${target} PRIVATE TARRO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
  # The leak checker at process end also scans the dynamic thread-local blocks it saw handed out, and it has
  # crashed there on a block of a loaded library (the GL driver's) that it misread; without that tracking it
  # scans the threads' stacks and static thread-local storage as before.
  tarro_discover_gtest(${target} ${filter}
    PROPERTIES LABELS ${label} TIMEOUT 900
               ENVIRONMENT_MODIFICATION ASAN_OPTIONS=string_append::intercept_tls_get_addr=0)
endfunction()

# tarro_discover_gtest(<target> [TEST_FILTER <gtest filter>] PROPERTIES <property> <value>...)
# The program's tests become CTest cases when CTest starts (its listing is read again whenever the program is
# newer), each run by one process of the program, so that a process starts, and a fixture's suite-wide set-up
# runs, once per case rather than once per test. A case holds whole suites, up to 60 tests (small suites that
# follow one another share one), and is named after the program (without "test_") and its suites,
# "vm_gc.PageHeapTest" or "vm_gc.PageHeapTest+SpaceTest"; a suite of more than 60 tests is split into parts
# ("player_core.PlayerTest#1", "#2", ...). A failing case's output names the failing tests.
# Programs whose suites keep a case each (cmake/gtest_groups.cmake packs small suites into one process
# otherwise): the shell's views and players leave display links and run-loop timers behind for the next suite.
set(TARRO_SUITE_CASE_PROGRAMS test_platform_ios)

function(tarro_discover_gtest target)
  cmake_parse_arguments(ARG "" "TEST_FILTER" "PROPERTIES" ${ARGN})
  set(suite_cases)
  if(target IN_LIST TARRO_SUITE_CASE_PROGRAMS)
    set(suite_cases SUITE_CASES)
  endif()
  set(exe $<TARGET_FILE:${target}>)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  string(REGEX REPLACE "^test_" "" name ${target})
  set(props)
  foreach(p IN LISTS ARG_PROPERTIES)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[${exe}]==])
  if(NOT EXISTS [==[${ctest_file}]==] OR NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${exe}]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE} OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${CMAKE_SOURCE_DIR}/cmake/gtest_groups.cmake]==])
    include([==[${CMAKE_SOURCE_DIR}/cmake/gtest_groups.cmake]==])
    tarro_write_gtest_groups(EXE [==[${exe}]==] OUT [==[${ctest_file}]==] NAME [==[${name}]==]
      WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==] LIMIT 60 FILTER [==[${ARG_TEST_FILTER}]==] ${suite_cases}
      PROPERTIES${props})
  endif()
  include([==[${ctest_file}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tarro_tsan_tests(<name> <sources>... DEPS <targets>... [FILTER <gtest filter>])
# Only in a ThreadSanitizer build (TARRO_TSAN): the tests of threads and shared state as the GoogleTest
# executable `test_<name>`, each test a CTest case labelled `tsan`; the target `tsan_tests` builds them all.
# With FILTER only the tests it names become cases (sources linked for what they define, not their tests).
function(tarro_tsan_tests name)
  if(NOT TARRO_TSAN)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FILTER" "DEPS" ${ARGN})
  tarro_gtest_executable(test_${name} tsan SOURCES ${ARG_UNPARSED_ARGUMENTS} DEPS ${ARG_DEPS} FILTER
                         "${ARG_FILTER}")
  if(NOT TARGET tsan_tests)
    add_custom_target(tsan_tests)
  endif()
  add_dependencies(tsan_tests test_${name})
endfunction()

# tarro_python_tests(<label> <module-dir>)
# Runs `python3 -m unittest discover` on a tools folder as one CTest case labelled <label>.
function(tarro_python_tests label dir)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME ${label}_python
           COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${dir} -t ${CMAKE_SOURCE_DIR} -p "test_*.py"
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${label}_python PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()

# tarro_benchmark(<name> <sources>... DEPS <targets>... [OWN_HEADERS])
# A Google Benchmark executable `bench_<name>`; `make bench` runs every one of them. OWN_HEADERS: it parses its
# headers itself, for a peer whose compile options change the language (Qt compiles its users position-independent,
# pango's users get -pthread), which clang refuses to mix with a precompiled header made without them.
function(tarro_benchmark name)
  cmake_parse_arguments(ARG "OWN_HEADERS" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(bench_${name} PRIVATE ${TARRO_WARNINGS})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  if(NOT ARG_OWN_HEADERS)
    tarro_use_pch(bench_${name} library)
  endif()
  set_property(GLOBAL APPEND PROPERTY TARRO_BENCHMARKS bench_${name})
endfunction()

# tarro_fuzzer(<name> <source> [TEST_PLAYER] [OWN_PROGRAM] DEPS <targets>...)
# A libFuzzer target `fuzz_<name>`; its seed corpus is fuzz/corpus/<name>/. TEST_PLAYER links the test
# platform player (tests/player and its fakes): the tests' library of it where the tree has one (the checking
# build compiles it once, with the coverage counters), else its sources compiled in (the fuzz tree has no test
# libraries).
# The targets share one program (bin/fuzzers, fuzz/CMakeLists.txt): `fuzz_<name>` is then an object library of
# the target's source, whose entry points (and its answer to whether leaks are checked) are renamed to the
# target's own, and bin/fuzz_<name> a link to the shared program, which runs the target its name gives. Linking a hundred programs of the whole runtime took
# longer than fuzzing them. OWN_PROGRAM keeps a target an executable of its own: one that compiles a library's
# source into itself, or replaces a library's natives with fakes, would change what the other targets link.
function(tarro_fuzzer name source)
  cmake_parse_arguments(ARG "TEST_PLAYER;OWN_PROGRAM" "" "DEPS" ${ARGN})
  set(deps ${ARG_DEPS})
  if(ARG_TEST_PLAYER AND TARGET player_test_platform)
    list(APPEND deps player_test_platform)
  elseif(ARG_TEST_PLAYER)
    file(GLOB test_player_sources CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/tests/player/*.cpp ${CMAKE_SOURCE_DIR}/tests/player/fakes/*.cpp)
  endif()
  if(ARG_OWN_PROGRAM)
    add_executable(fuzz_${name} ${source})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY TARRO_FUZZERS fuzz_${name})
    if(test_player_sources)
      target_sources(fuzz_${name} PRIVATE ${test_player_sources})
    endif()
  else()
    add_library(fuzz_${name} OBJECT ${source})
    target_compile_definitions(fuzz_${name} PRIVATE LLVMFuzzerTestOneInput=tarroFuzzRun_${name}
                                                    LLVMFuzzerInitialize=tarroFuzzInit_${name}
                                                    __lsan_is_turned_off=tarroFuzzLeaksOff_${name})
    set_property(GLOBAL APPEND PROPERTY TARRO_SHARED_FUZZERS ${name})
    set_property(GLOBAL APPEND PROPERTY TARRO_SHARED_FUZZ_DEPS ${deps})
    set_property(GLOBAL APPEND PROPERTY TARRO_SHARED_FUZZ_SOURCES ${test_player_sources})
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(test_player_sources)
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_BINARY_DIR}/generated)
  endif()
  target_link_libraries(fuzz_${name} PRIVATE ${deps})
  tarro_use_pch(fuzz_${name} library)
endfunction()

# tarro_script_library(<name> DECL <dir> [SCRIPT_PER_FILE] [IMPORTS <dir>...] [GLUE <header>...]
#                      [GENERIC_GLUE] [COMPILED_ONLY] [NATIVE_NAMESPACE <ns>] [TYPES <header>...] [PARTS <n>]
#                      [SOURCES <files>...] [DEPS <targets>...])
# Runs tools/abcgen's generator over the library's declarations (every *.asd in DECL and its subfolders, in the
# order of DECL/scripts.order when there is one) at build time, and again
# whenever a declaration, an imported declaration or the generator changes. The generated block, record,
# tables and weak fallbacks, plus SOURCES (the library's natives), form the OBJECT library <name>: object
# files and not an archive, so a strong native always replaces its weak fallback. IMPORTS are the declaration
# folders of the libraries this one builds on; GLUE headers (paths from the source root) give the tables the
# native class types. Generated headers are included as "<name>/<name>_ids.h" and "<name>/<name>_natives.h".
# SCRIPT_PER_FILE makes each declaration file one script of the block (files in block order, the last one the
# entry script); without it one script holds every definition. NATIVE_NAMESPACE is the C++ namespace of the
# [native] type names written without one (korvex by default); TYPES headers declare those names in place of
# the generated forward declarations; PARTS spreads the thunks, adapters and fallbacks over n sources;
# GENERIC_GLUE gives the native classes without a construct rule the generic class glue as well.
# COMPILED_ONLY makes a library without bytecode: what would get a default body gets a shared compiled one,
# and an assembler body is an error. NO_NATIVES refuses native methods (a block bound through its record
# alone has no native table). BLOCK_PER_FILE writes one block, record, id header and fallbacks per
# declaration file, named <name>_<path> (the file's path in DECL without ".asd", '/' as '_'), all in the one
# OBJECT library; headers are then included as "<name>/<name>_<path>_ids.h".
function(tarro_script_library name)
  cmake_parse_arguments(ARG "SCRIPT_PER_FILE;GENERIC_GLUE;COMPILED_ONLY;NO_NATIVES;BLOCK_PER_FILE" "DECL;NATIVE_NAMESPACE;PARTS" "IMPORTS;GLUE;TYPES;SOURCES;DEPS" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_filename_component(decl ${ARG_DECL} ABSOLUTE)
  file(GLOB_RECURSE decl_files CONFIGURE_DEPENDS ${decl}/*.asd ${decl}/scripts.order)
  set(extra_args)
  set(import_files)
  foreach(dir IN LISTS ARG_IMPORTS)
    get_filename_component(dir ${dir} ABSOLUTE)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.asd ${dir}/scripts.order)
    list(APPEND import_files ${files})
    list(APPEND extra_args --import ${dir})
  endforeach()
  foreach(header IN LISTS ARG_GLUE)
    list(APPEND extra_args --glue ${header})
  endforeach()
  if(ARG_SCRIPT_PER_FILE)
    list(APPEND extra_args --script-per-file)
  endif()
  if(ARG_GENERIC_GLUE)
    list(APPEND extra_args --generic-glue)
  endif()
  if(ARG_COMPILED_ONLY)
    list(APPEND extra_args --compiled-only)
  endif()
  if(ARG_NATIVE_NAMESPACE)
    list(APPEND extra_args --native-namespace ${ARG_NATIVE_NAMESPACE})
  endif()
  foreach(header IN LISTS ARG_TYPES)
    list(APPEND extra_args --types ${header})
  endforeach()
  file(GLOB tool_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/abcgen/*.py)
  if(ARG_NO_NATIVES)
    list(APPEND extra_args --no-natives)
  endif()
  set(out ${CMAKE_BINARY_DIR}/generated/${name})
  set(blocks ${name})
  if(ARG_BLOCK_PER_FILE)
    list(APPEND extra_args --block-per-file)
    set(blocks)
    foreach(file IN LISTS decl_files)
      if(file MATCHES "\\.asd$")
        file(RELATIVE_PATH rel ${decl} ${file})
        string(REGEX REPLACE "\\.asd$" "" rel ${rel})
        string(REPLACE "/" "_" rel ${rel})
        list(APPEND blocks ${name}_${rel})
      endif()
    endforeach()
  endif()
  set(sources)
  set(headers)
  foreach(block IN LISTS blocks)
    list(APPEND sources ${out}/${block}_abc.cpp ${out}/${block}_tables.cpp)
    list(APPEND headers ${out}/${block}.abc ${out}/${block}_ids.h ${out}/${block}_natives.h
      ${out}/${block}_fallbacks.h)
    if(ARG_PARTS AND ARG_PARTS GREATER 1)
      math(EXPR last "${ARG_PARTS} - 1")
      foreach(k RANGE ${last})
        list(APPEND sources ${out}/${block}_part_${k}.cpp)
      endforeach()
    else()
      list(APPEND sources ${out}/${block}_fallbacks.cpp)
    endif()
  endforeach()
  if(ARG_PARTS AND ARG_PARTS GREATER 1)
    list(APPEND extra_args --parts ${ARG_PARTS})
  endif()
  add_custom_command(
    OUTPUT ${out}/${name}.stamp
    BYPRODUCTS ${headers} ${sources}
    COMMAND ${Python3_EXECUTABLE} -m tools.abcgen.gen --decl ${decl} --out ${out} --name ${name} ${extra_args}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/${name}.stamp
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${decl_files} ${import_files} ${tool_files}
    COMMENT "Generating script library ${name}"
    VERBATIM)
  add_custom_target(${name}_generate DEPENDS ${out}/${name}.stamp)
  # The generated tables are large and the weak fallbacks must stay apart from the strong definitions that
  # replace them.
  set_source_files_properties(${sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(${name} OBJECT ${sources} ${ARG_SOURCES})
  add_dependencies(${name} ${name}_generate)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${TARRO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tarro_use_pch(${name} library)
endfunction()
