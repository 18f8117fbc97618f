# pz_add_library(NAME SOURCES... [LINK libs...]) is done with plain add_library in each folder;
# these helpers cover tests, benchmarks and fuzz targets, which share conventions.

# pz_add_test(NAME <ctest name> TARGET <executable> LABELS <labels> [XVFB] [DBUS] [QT] [TIMEOUT s])
# Runs the executable in its own temporary HOME and XDG folders (tests/isolate.sh),
# under Xvfb and a private D-Bus when asked, with Qt's offscreen platform when QT is given.
function(pz_add_test)
  cmake_parse_arguments(T "XVFB;DBUS;QT" "NAME;TARGET;TIMEOUT" "LABELS;ARGS" ${ARGN})
  set(wrapper ${CMAKE_SOURCE_DIR}/tests/isolate.sh)
  set(flags)
  if(T_XVFB)
    list(APPEND flags --xvfb)
  endif()
  if(T_DBUS)
    list(APPEND flags --dbus)
  endif()
  if(T_QT)
    list(APPEND flags --offscreen)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  # TIMEOUT is a quiet machine's: the wrapper stretches it by the load when the test starts
  # and ends the program then. CTest's own limit, fixed here, only backs that up: the most
  # the wrapper may stretch it to, and time for the ending.
  add_test(NAME ${T_NAME} COMMAND bash ${wrapper} ${flags} --limit ${T_TIMEOUT} -- $<TARGET_FILE:${T_TARGET}> ${T_ARGS})
  math(EXPR backstop "${T_TIMEOUT} * 6 + 60")
  set(environment "PELZORA_BUILD_DIR=${CMAKE_BINARY_DIR};PELZORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(PELZORA_SANITIZE)
    list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${backstop} ENVIRONMENT "${environment}")
endfunction()

# pz_add_bench(NAME SOURCES... LINK libs...): a Google Benchmark program in build/bench/
# that also carries the shared memcpy baselines.
function(pz_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${B_SOURCES} $<TARGET_OBJECTS:bench_common>)
  target_link_libraries(${name} PRIVATE bench_common_headers benchmark::benchmark benchmark::benchmark_main ${B_LINK})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# pz_add_fuzz(NAME SOURCES... LINK libs...): a libFuzzer target with clang and PELZORA_FUZZ,
# otherwise a replay program that runs the seed corpus fuzz/corpus/NAME through the same entry.
function(pz_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LINK" ${ARGN})
  if(PELZORA_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LINK})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(PELZORA_TESTS AND NOT PELZORA_FUZZ)
    pz_add_test(NAME fuzz_replay_${name} TARGET ${name} LABELS unit
                ARGS ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
endfunction()
