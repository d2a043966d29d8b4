# Run by CTest before the tests (a test include file, see tarro_discover_gtest in cmake/tarro.cmake): lists the
# tests of one GoogleTest program and writes a CTest file with one case per test suite, each run by one process
# of the program and named "<prefix>.<suite>" (several programs have suites of one name). A suite of more than
# LIMIT tests is split into parts of nearly equal size, so that no one case runs much longer than the others on
# a machine with many cores.
#
# tarro_write_gtest_groups(EXE <program> OUT <file> NAME <prefix> WORKDIR <dir> LIMIT <n>
#                          [FILTER <gtest filter>] [PROPERTIES <property> <value>...])
function(tarro_write_gtest_groups)
  cmake_parse_arguments(ARG "" "EXE;OUT;NAME;WORKDIR;LIMIT;FILTER" "PROPERTIES" ${ARGN})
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
  foreach(suite IN LISTS suites)
    list(LENGTH tests_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    math(EXPR parts "(${count} + ${ARG_LIMIT} - 1) / ${ARG_LIMIT}")
    math(EXPR last_part "${parts} - 1")
    foreach(part RANGE ${last_part})
      math(EXPR first "${count} * ${part} / ${parts}")
      math(EXPR next "${count} * (${part} + 1) / ${parts}")
      math(EXPR length "${next} - ${first}")
      list(SUBLIST tests_${suite} ${first} ${length} members)
      list(JOIN members ":" filter)
      set(name ${ARG_NAME}.${suite})
      if(parts GREATER 1)
        math(EXPR number "${part} + 1")
        string(APPEND name "#${number}")
      endif()
      string(APPEND out "add_test([==[${name}]==] [==[${ARG_EXE}]==] [==[--gtest_filter=${filter}]==])\n")
      string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKDIR}]==]")
      foreach(property IN LISTS ARG_PROPERTIES)
        string(APPEND out " [==[${property}]==]")
      endforeach()
      string(APPEND out ")\n")
    endforeach()
  endforeach()
  file(WRITE ${ARG_OUT} "${out}")
endfunction()
