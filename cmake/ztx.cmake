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

include(${CMAKE_CURRENT_LIST_DIR}/deliverables.cmake)
# The build's own deliverable (the one its tests and host program use) must be a listed pair.
ztx_require_deliverable("${ZTX_HOST}" "${ZTX_LANG}")
ztx_generation_code(ZTX_HOST_CODE "${ZTX_HOST}")
ztx_deliverable_name(ZTX_DELIVERABLE "${ZTX_HOST}" "${ZTX_LANG}")
message(STATUS "Deliverable: ${ZTX_DELIVERABLE} (host ${ZTX_HOST}, language ${ZTX_LANG})")

# Code compiled once per host generation, and code that uses it, sees the generation as
# ZTX_HOST_CODE (60 ... 100); the generation being configured is ZTX_GEN_CODE, and its targets'
# names end in ZTX_SFX. (The all-deliverables tree configures one generation per host interface.)
function(ztx_generation target)
  target_compile_definitions(${target} PUBLIC ZTX_HOST_CODE=${ZTX_GEN_CODE})
endfunction()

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
