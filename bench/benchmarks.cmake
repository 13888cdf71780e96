# Benchmarks of the search. Run with build/search_bench (see bench/README.md); ctest only
# checks that it starts and runs, on a tiny database.

if(LORVEXF_FUZZ)
  return()  # the module's code carries the fuzzer's instrumentation there
endif()

# The database model and its generator are test support (tests/support/bench_db.h), there
# without the tests too.
if(NOT TARGET lorvexf_benchdb)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/tests/support)
endif()

find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  message(STATUS "Google Benchmark not found: no search_bench")
  return()
endif()

# The module's code linked statically with a minimal host of its own.
add_executable(search_bench
  ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lookup_mode.cpp)
target_link_libraries(search_bench PRIVATE lorvexf_entry lorvexf_benchdb benchmark::benchmark)
# The temporary folder of the smoke run: tests/support/temp_dir.h.
target_include_directories(search_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(search_bench PRIVATE
  LORVEXF_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data")
set_target_properties(search_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(BUILD_TESTING)
  add_test(NAME search_bench_smoke COMMAND search_bench --smoke --concurrency=1,2)
endif()

# hgd build from disk: a listing of files on disk and a scan of zip archives, beside the
# floor of find -exec stat (bench/README.md, "hgd build").
add_executable(hgd_build_bench ${CMAKE_CURRENT_LIST_DIR}/hgd_build_bench.cpp)
target_link_libraries(hgd_build_bench PRIVATE lorvexf_hgd benchmark::benchmark)
find_package(LibArchive REQUIRED)
target_link_libraries(hgd_build_bench PRIVATE LibArchive::LibArchive)
target_include_directories(hgd_build_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(hgd_build_bench PRIVATE
  LORVEXF_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data")
set_target_properties(hgd_build_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(BUILD_TESTING)
  add_test(NAME hgd_build_bench_smoke COMMAND hgd_build_bench --smoke)
endif()

# The ZMODEM download through the relay beside sz piped straight to rz (bench/README.md).
add_executable(transfer_bench ${CMAKE_CURRENT_LIST_DIR}/transfer_bench.cpp)
target_link_libraries(transfer_bench PRIVATE lorvexf_host benchmark::benchmark)
target_include_directories(transfer_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_target_properties(transfer_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(BUILD_TESTING)
  add_test(NAME transfer_bench_smoke COMMAND transfer_bench --smoke)
endif()

# The network front's look between two search steps beside the terminal front's
# (bench/README.md, "The network front's cost per step").
add_executable(net_step_bench ${CMAKE_CURRENT_LIST_DIR}/net_step_bench.cpp)
target_link_libraries(net_step_bench PRIVATE lorvexf_plughost benchmark::benchmark)
target_include_directories(net_step_bench PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(net_step_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(BUILD_TESTING)
  add_test(NAME net_step_bench_smoke COMMAND net_step_bench --smoke)
endif()

# One login try by the kind of name (bench/README.md, "Logins").
add_executable(login_bench ${CMAKE_CURRENT_LIST_DIR}/login_bench.cpp)
target_link_libraries(login_bench PRIVATE lorvexf_host benchmark::benchmark)
target_include_directories(login_bench PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(login_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Archives read within the budget: the bomb and ordinary archives (bench/README.md, "Archives").
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp)
target_link_libraries(archive_bench PRIVATE lorvexf_host lorvexf_hgd benchmark::benchmark
                      LibArchive::LibArchive)
target_include_directories(archive_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_target_properties(archive_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
