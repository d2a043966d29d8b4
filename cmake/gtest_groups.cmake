# Run by CTest before the tests (a test include file, see tarro_discover_gtest in cmake/tarro.cmake): lists the
# tests of one GoogleTest program and writes a CTest file of cases, each run by one process of the program. A
# suite of more than LIMIT tests is split into parts of nearly equal size, so that no one case runs much longer
# than the others on a machine with many cores ("<prefix>.<suite>#1", "#2", ...). Smaller suites that follow one
# another share a case while together they have at most LIMIT tests, named "<prefix>.<suite>" or
# "<prefix>.<suite>+<suite>+..." (so `ctest -R <suite>` still finds each): a test process of the checking build
# takes about a quarter of a second to start and to check for leaks at its end, which one case a suite paid
# about 1 500 times a run. With SUITE_CASES every suite keeps a case of its own (a program whose suites leave
# state behind for the next one in the process).
#
# tarro_write_gtest_groups(EXE <program> OUT <file> NAME <prefix> WORKDIR <dir> LIMIT <n>
#                          [FILTER <gtest filter>] [SUITE_CASES] [PROPERTIES <property> <value>...])
# Appends the case being gathered to `out` and starts the next one (tarro_write_gtest_groups' variables).
macro(_tarro_gtest_case)
  list(JOIN case_tests ":" filter)
  set(test_name ${ARG_NAME}.${case_name})
  string(APPEND out "add_test([==[${test_name}]==] [==[${ARG_EXE}]==] [==[--gtest_filter=${filter}]==])\n")
  string(APPEND out "set_tests_properties([==[${test_name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKDIR}]==]")
  foreach(property IN LISTS ARG_PROPERTIES)
    string(APPEND out " [==[${property}]==]")
  endforeach()
  string(APPEND out ")\n")
  set(case_name)
  set(case_tests)
  set(case_count 0)
endmacro()

function(tarro_write_gtest_groups)
  cmake_parse_arguments(ARG "SUITE_CASES" "EXE;OUT;NAME;WORKDIR;LIMIT;FILTER" "PROPERTIES" ${ARGN})
  set(list_args --gtest_list_tests)
  if(ARG_FILTER)
    list(APPEND list_args --gtest_filter=${ARG_FILTER})
  endif()
  execute_process(COMMAND ${ARG_EXE} ${list_args}
    WORKING_DIRECTORY ${ARG_WORKDIR}
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${ARG_EXE} failed (${status}):\n${listing}\n${errors}")
  endif()

  # "Suite.  # TypeParam = ..." begins a suite; "  Test  # GetParam() = ..." names one of its tests.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        set(suite)
      else()
        list(APPEND suites ${suite})
        set(tests_${suite})
      endif()
    elseif(suite AND line MATCHES "^  ([^ ]+)$")
      set(test ${CMAKE_MATCH_1})
      if(NOT test MATCHES "^DISABLED_")
        list(APPEND tests_${suite} "${suite}.${test}")
      endif()
    endif()
  endforeach()

  set(out "# Written by cmake/gtest_groups.cmake from the listing of ${ARG_EXE}.\n")
  # A case: its name and its tests, written when the next suite no longer fits beside them.
  set(case_name)
  set(case_tests)
  set(case_count 0)
  foreach(suite IN LISTS suites)
    list(LENGTH tests_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    if(count GREATER ${ARG_LIMIT})
      math(EXPR parts "(${count} + ${ARG_LIMIT} - 1) / ${ARG_LIMIT}")
    else()
      set(parts 1)
    endif()
    math(EXPR last_part "${parts} - 1")
    foreach(part RANGE ${last_part})
      math(EXPR first "${count} * ${part} / ${parts}")
      math(EXPR next "${count} * (${part} + 1) / ${parts}")
      math(EXPR length "${next} - ${first}")
      list(SUBLIST tests_${suite} ${first} ${length} members)
      set(name ${suite})
      if(parts GREATER 1)
        math(EXPR number "${part} + 1")
        string(APPEND name "#${number}")
      endif()
      math(EXPR together "${case_count} + ${length}")
      if(case_count GREATER 0 AND (ARG_SUITE_CASES OR together GREATER ${ARG_LIMIT}))
        _tarro_gtest_case()
      endif()
      if(case_count EQUAL 0)
        set(case_name ${name})
      else()
        string(APPEND case_name "+${name}")
      endif()
      list(APPEND case_tests ${members})
      math(EXPR case_count "${case_count} + ${length}")
    endforeach()
  endforeach()
  if(case_count GREATER 0)
    _tarro_gtest_case()
  endif()
  file(WRITE ${ARG_OUT} "${out}")
endfunction()
