# libFuzzer targets: every fuzz/<name>_fuzz.cpp is a target <name>_fuzz in build-fuzz/fuzz/,
# linked with the module's code, the tools' shared code and the fake host. Everything they
# run carries coverage and sanitizer instrumentation; any report aborts the run, so the
# fuzzer keeps the input. fuzz/run.sh runs them; docs/RELIABILITY.md says how.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (use the fuzz preset)")
endif()
# The tests build the fuzz targets' replays and the shared fixtures themselves.
if(BUILD_TESTING)
  message(FATAL_ERROR "The fuzz build configures no tests: BUILD_TESTING=OFF (the fuzz preset)")
endif()
set(LORVEXF_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                       -fno-omit-frame-pointer)
include(${CMAKE_CURRENT_LIST_DIR}/targets_common.cmake)

# The shared test fixtures: tests/ is not configured in the fuzz build.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/tests/support)

# Every library of the project carries the fuzzer's coverage and the sanitizers.
set(LORVEXF_LAYERS lorvexf_platform lorvexf_util lorvexf_filedb lorvexf_results lorvexf_plugin
    lorvexf_object lorvexf_entry lorvexf_host_config lorvexf_host_dialog lorvexf_host_files
    lorvexf_host_net lorvexf_host_session lorvexf_hgd lorvexf_plughost)
foreach(library ${LORVEXF_LAYERS} lorvexf_fakehost lorvexf_fuzz_support
                ${LORVEXF_FUZZ_EXTRA_LIBRARIES})
  target_compile_options(${library} PRIVATE ${LORVEXF_FUZZ_FLAGS})
endforeach()

# The project's own programs link the same instrumented libraries, so they link the
# sanitizer runtimes too (the fuzz build builds everything, they just are not fuzzed here).
foreach(dir ${CMAKE_SOURCE_DIR}/module ${CMAKE_SOURCE_DIR}/tools/hgd
        ${CMAKE_SOURCE_DIR}/tools/plughost ${CMAKE_SOURCE_DIR}/sample ${CMAKE_SOURCE_DIR}/bench)
  get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS dir_targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY")
      target_link_options(${t} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    endif()
  endforeach()
endforeach()

foreach(name IN LISTS LORVEXF_FUZZ_TARGETS)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_compile_options(${name} PRIVATE ${LORVEXF_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${LORVEXF_FUZZ_LINK_${name}} lorvexf_fuzz_support
                        lorvexf_entry lorvexf_host lorvexf_hgd lorvexf_plughost lorvexf_fakehost)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()

# The seed writer runs here too, on the same instrumented libraries.
target_compile_options(fuzz_seed_writer PRIVATE ${LORVEXF_FUZZ_FLAGS})
target_link_options(fuzz_seed_writer PRIVATE -fsanitize=fuzzer-no-link,address,undefined)

# The seed corpora, generated from the test fixtures and the built resources:
# build-fuzz/fuzz/seeds/<target>/.
add_custom_target(fuzz_seeds ALL
  COMMAND fuzz_seed_writer ${CMAKE_BINARY_DIR}/fuzz/seeds ${CMAKE_SOURCE_DIR} ${LORVEXF_RES_FILE}
  DEPENDS fuzz_seed_writer lorvexf_res
  COMMENT "Writing the fuzz seed corpora"
  VERBATIM)
