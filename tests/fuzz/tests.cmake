# The fuzz targets' inputs as ordinary tests of this build (the sanitizer build included):
# each target is built without libFuzzer and run over its regression inputs
# (fuzz/regressions/<target>/, every crash a fuzzer found) and over the seeds that the seed
# writer generates from the test fixtures, with the inputs too slow to fuzz from (--replay).
include(${CMAKE_SOURCE_DIR}/fuzz/targets_common.cmake)

set(FUZZ_REPLAY_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)
add_test(NAME fuzz_seeds
         COMMAND fuzz_seed_writer ${FUZZ_REPLAY_SEEDS} ${CMAKE_SOURCE_DIR} ${LORVEXF_RES_FILE}
                 --replay)
set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)
add_dependencies(fuzz_seed_writer lorvexf_res)

foreach(name IN LISTS LORVEXF_FUZZ_TARGETS)
  add_executable(replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}.cpp
                 ${CMAKE_SOURCE_DIR}/fuzz/support/replay_main.cpp)
  target_link_libraries(replay_${name} PRIVATE lorvexf_fuzz_support lorvexf_entry
                        lorvexf_host lorvexf_hgd lorvexf_plughost lorvexf_fakehost)
  add_test(NAME fuzz_replay.${name}
           COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${name}
                   ${FUZZ_REPLAY_SEEDS}/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES FIXTURES_REQUIRED fuzz_seeds)
endforeach()
