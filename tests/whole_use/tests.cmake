# One whole use of the plug-in through the built module, loaded with dlopen by a host
# executable that exports the fake host's services. The database is built with the writer of
# tools/common, as the tools build it.
add_executable(whole_use_test ${CMAKE_CURRENT_LIST_DIR}/whole_use_test.cpp)
add_dependencies(whole_use_test lorvexf)
set_target_properties(whole_use_test PROPERTIES ENABLE_EXPORTS ON)
target_link_libraries(whole_use_test PRIVATE lorvexf_fakehost lorvexf_hgd GTest::gtest_main GTest::gtest
                      ${CMAKE_DL_LIBS})
target_compile_definitions(whole_use_test PRIVATE LORVEXF_MODULE="$<TARGET_FILE:lorvexf>")
gtest_discover_tests(whole_use_test DISCOVERY_TIMEOUT 60)
