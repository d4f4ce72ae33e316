# Shared build settings: warnings, sanitizers, and the test helper every test folder uses.

# Any sanitizer report must stop the run: nothing recovers, and float-to-integer conversions are
# checked too (neither compiler's "undefined" group includes them).
set(ZTX_SANITIZERS address,undefined,float-cast-overflow)
if(ZTX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,${ZTX_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ZTX_SANITIZERS} -fno-sanitize-recover=all)
elseif(ZTX_SANITIZE)
  add_compile_options(-fsanitize=${ZTX_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ZTX_SANITIZERS} -fno-sanitize-recover=all)
endif()

# Host generation as a number in tenths (6.0 -> 60, 10 -> 100) and the deliverable's name,
# which follows the product's naming: gldrvE10, gldrvE9, gldrvE8_9 (9.1), gldrvE5_8 (8.1), gldrvG2_7 (7.1).
set(ZTX_HOST_CODE "")
foreach(pair "6|60|6" "7|70|7" "7.1|71|2_7" "8|80|8" "8.1|81|5_8" "9|90|9" "9.1|91|8_9" "10|100|10")
  string(REPLACE "|" ";" fields "${pair}")
  list(GET fields 0 name)
  if(name STREQUAL "${ZTX_HOST}")
    list(GET fields 1 ZTX_HOST_CODE)
    list(GET fields 2 _suffix)
  endif()
endforeach()
if(ZTX_HOST_CODE STREQUAL "")
  message(FATAL_ERROR "ZTX_HOST must be one of 6 7 7.1 8 8.1 9 9.1 10, not ${ZTX_HOST}")
endif()
if(NOT ZTX_LANG MATCHES "^[EFGIJKRSC]$")
  message(FATAL_ERROR "ZTX_LANG must be one of E F G I J K R S C, not ${ZTX_LANG}")
endif()
# The Japanese 9.0 and 9.1 deliverables are named with a small j.
set(_letter ${ZTX_LANG})
if(ZTX_LANG STREQUAL "J" AND ZTX_HOST_CODE MATCHES "^(90|91)$")
  set(_letter j)
endif()
set(ZTX_DELIVERABLE "gldrv${_letter}${_suffix}")
message(STATUS "Deliverable: ${ZTX_DELIVERABLE} (host ${ZTX_HOST}, language ${ZTX_LANG})")

function(ztx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# ztx_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable; its tests are registered with CTest one by one.
include(GoogleTest)
function(ztx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  ztx_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE ZTX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ZTX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# ztx_add_fuzzer(NAME SOURCES a.cpp LIBS lib1 CORPUS dir [DEPENDS target])
# The source defines LLVMFuzzerTestOneInput. Under ZTX_FUZZ it becomes a libFuzzer binary; in the
# ordinary build it is linked with a replay main and its seed corpus runs as a CTest test.
function(ztx_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(ZTX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${name}.corpus COMMAND ${name} ${F_CORPUS})
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(F_DEPENDS)
    add_dependencies(${name} ${F_DEPENDS})
  endif()
  # scripts/fuzz.sh reads this list to know what to run and where the seeds are.
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz-targets/${name}.txt
       CONTENT "$<TARGET_FILE:${name}> ${F_CORPUS}\n")
endfunction()
