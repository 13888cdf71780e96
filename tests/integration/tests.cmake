# Tests against the built module: its dynamic symbol table, and the module loaded with dlopen
# by a host executable. Also the frame under allocation failure, in a program of its own
# because it replaces the global operator new.

add_executable(module_symbols_test ${CMAKE_CURRENT_LIST_DIR}/module_symbols_test.cpp)
add_dependencies(module_symbols_test lorvexf)
target_link_libraries(module_symbols_test PRIVATE GTest::gtest_main GTest::gtest)
target_compile_definitions(module_symbols_test PRIVATE
  LORVEXF_MODULE="$<TARGET_FILE:lorvexf>" LORVEXF_NM="${CMAKE_NM}"
  LORVEXF_READELF="${CMAKE_READELF}" LORVEXF_SANITIZED=$<BOOL:${LORVEXF_SANITIZE}>)
gtest_discover_tests(module_symbols_test DISCOVERY_TIMEOUT 60)

# The host services come from the fake host, exported from this executable for the module.
add_executable(module_host_test ${CMAKE_CURRENT_LIST_DIR}/module_host_test.cpp)
add_dependencies(module_host_test lorvexf)
set_target_properties(module_host_test PROPERTIES ENABLE_EXPORTS ON)
target_link_libraries(module_host_test PRIVATE lorvexf_fakehost GTest::gtest_main GTest::gtest
                      ${CMAKE_DL_LIBS})
target_compile_definitions(module_host_test PRIVATE LORVEXF_MODULE="$<TARGET_FILE:lorvexf>")
gtest_discover_tests(module_host_test DISCOVERY_TIMEOUT 60)

add_executable(frame_alloc_failure_test ${CMAKE_CURRENT_LIST_DIR}/frame_alloc_failure_test.cpp
               ${LORVEXF_COUNTING_NEW_SOURCE})
target_link_libraries(frame_alloc_failure_test PRIVATE lorvexf_entry lorvexf_fakehost
                      GTest::gtest_main GTest::gtest)
gtest_discover_tests(frame_alloc_failure_test DISCOVERY_TIMEOUT 60)
