# Fault injection through the platform's file services over whole uses, and the load test
# of many plug-in objects in one process (a program of its own: it counts allocations
# through a replaced operator new).
add_library(reliability_use_driver STATIC ${CMAKE_CURRENT_LIST_DIR}/use_driver.cpp)
target_link_libraries(reliability_use_driver PUBLIC lorvexf_entry lorvexf_fakehost
                      lorvexf_hgd GTest::gtest)

add_executable(fault_injection_test ${CMAKE_CURRENT_LIST_DIR}/fault_injection_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/fault_regression_test.cpp)
target_link_libraries(fault_injection_test PRIVATE reliability_use_driver GTest::gtest_main)
gtest_discover_tests(fault_injection_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

add_executable(load_test ${CMAKE_CURRENT_LIST_DIR}/load_test.cpp ${LORVEXF_COUNTING_NEW_SOURCE})
target_link_libraries(load_test PRIVATE reliability_use_driver GTest::gtest_main)
gtest_discover_tests(load_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
