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

# The host programs and their libraries never link the plug-in object's libraries, and the
# host's rooms link only the rooms below them: checked here over the whole link closure
# (configuring fails), and over the built programs' symbols.
set(LORVEXF_OBJECT_LIBRARIES lorvexf_object lorvexf_plugin lorvexf_entry)
function(lorvexf_check_links target why)
  set(forbidden ${ARGN})
  set(queue ${target})
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    # Items of another directory's target_link_libraries are marked ::@(dir) and ::@.
    if(item MATCHES "^::@")
      continue()
    endif()
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^\\$<")
      message(FATAL_ERROR "${target}: cannot follow the link item ${item}")
    endif()
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    list(APPEND seen ${item})
    if(item IN_LIST forbidden)
      message(FATAL_ERROR "${target} links ${item}: ${why}")
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${item} ${property})
      if(libraries)
        list(APPEND queue ${libraries})
      endif()
    endforeach()
  endwhile()
endfunction()
foreach(target plughost hgd lorvexf_host lorvexf_hgd lorvexf_plughost)
  lorvexf_check_links(${target} "the plug-in object's code: a host talks to the module only "
                      "through its entry points" ${LORVEXF_OBJECT_LIBRARIES})
endforeach()
set(LORVEXF_TOOL_LIBRARIES lorvexf_plughost lorvexf_hgd)
lorvexf_check_links(lorvexf_host_config "the configuration uses no room of the host"
                    lorvexf_host_dialog lorvexf_host_files lorvexf_host_net lorvexf_host_session
                    ${LORVEXF_TOOL_LIBRARIES})
lorvexf_check_links(lorvexf_host_dialog "the dialogs reach neither the network nor the files"
                    lorvexf_host_config lorvexf_host_files lorvexf_host_net lorvexf_host_session
                    ${LORVEXF_TOOL_LIBRARIES})
lorvexf_check_links(lorvexf_host_files "the files never reach the network"
                    lorvexf_host_dialog lorvexf_host_net lorvexf_host_session
                    ${LORVEXF_TOOL_LIBRARIES})
lorvexf_check_links(lorvexf_host_net "the network does not reach the session above it"
                    lorvexf_host_session ${LORVEXF_TOOL_LIBRARIES})
lorvexf_check_links(lorvexf_host_session "nothing in host/ reaches tools/"
                    ${LORVEXF_TOOL_LIBRARIES})
lorvexf_check_links(lorvexf_hgd "no tool links another tool's library" lorvexf_plughost
                    lorvexf_host_session lorvexf_host_net lorvexf_host_dialog)
lorvexf_check_links(hgd "no tool links another tool's library" lorvexf_plughost)
foreach(target plughost lorvexf_plughost)
  lorvexf_check_links(${target} "no tool links another tool's library" lorvexf_hgd)
endforeach()
if(TARGET make_sample_files)
  lorvexf_check_links(make_sample_files "the sample's files come from its sources alone, as hgd reads them"
                      lorvexf_plughost lorvexf_host_session lorvexf_host_net lorvexf_host_dialog
                      lorvexf_host_files)
endif()

add_test(NAME host_programs.no_object_code
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/host_symbols_test.sh ${CMAKE_NM}
                 $<TARGET_FILE:plughost> $<TARGET_FILE:hgd> --
                 $<TARGET_FILE:lorvexf_object> $<TARGET_FILE:lorvexf_plugin>
                 $<TARGET_FILE:lorvexf_entry>)

# Every source folder includes only its own layer and the layers below (headers included).
add_test(NAME layers.includes
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/layer_includes_test.sh ${PROJECT_SOURCE_DIR})
