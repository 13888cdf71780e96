# The fast search scan against the straightforward reference scan kept here, on generated
# databases (the benchmark's model, scaled down), damaged fixtures, and changes between steps.
add_executable(search_equivalence_test ${CMAKE_CURRENT_LIST_DIR}/search_equivalence_test.cpp)
target_include_directories(search_equivalence_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(search_equivalence_test PRIVATE lorvexf_core lorvexf_fakehost
                      lorvexf_tools_common lorvexf_benchdb GTest::gtest_main GTest::gtest)
gtest_discover_tests(search_equivalence_test DISCOVERY_TIMEOUT 60)
