# Whole uses of the module in the reference host: scripted sessions on the sample BBS compared
# with golden transcripts, bad input given to the host, and ./run in a terminal (tmux; skipped
# when the machine has none).
set(PLUGHOST_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_test(NAME plughost.bad_input
         COMMAND ${PLUGHOST_TEST_DIR}/bad_input_test.sh $<TARGET_FILE:plughost> $<TARGET_FILE:lorvexf>
                 ${CMAKE_CURRENT_BINARY_DIR}/plughost-bad-input)
add_test(NAME plughost.host_safety
         COMMAND ${PLUGHOST_TEST_DIR}/host_safety_test.sh $<TARGET_FILE:plughost> $<TARGET_FILE:lorvexf>
                 $<TARGET_FILE:hgd> ${CMAKE_BINARY_DIR}/sample ${PLUGHOST_TEST_DIR}/scripts/search.txt
                 ${CMAKE_CURRENT_BINARY_DIR}/plughost-host-safety)
set_tests_properties(plughost.host_safety PROPERTIES TIMEOUT 300)
add_test(NAME plughost.setup_guide
         COMMAND ${PLUGHOST_TEST_DIR}/setup_guide_test.sh ${CMAKE_SOURCE_DIR}/docs/setup-guide.md
                 ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/plughost-setup-guide)
set_tests_properties(plughost.setup_guide PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
file(GLOB PLUGHOST_SCRIPTS CONFIGURE_DEPENDS ${PLUGHOST_TEST_DIR}/scripts/*.txt)
foreach(script IN LISTS PLUGHOST_SCRIPTS)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME plughost.transcript.${name}
           COMMAND ${PLUGHOST_TEST_DIR}/run_golden.sh $<TARGET_FILE:plughost> $<TARGET_FILE:lorvexf>
                   ${CMAKE_BINARY_DIR}/sample ${script} ${PLUGHOST_TEST_DIR}/golden/${name}.txt
                   ${CMAKE_CURRENT_BINARY_DIR}/plughost-golden/${name})
endforeach()
add_test(NAME plughost.terminal
         COMMAND ${PLUGHOST_TEST_DIR}/terminal_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/plughost-terminal)
set_tests_properties(plughost.terminal PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# plughost door started by a BBS stand-in (door_test.py): a pty in cooked mode as stdio, an
# inherited socket speaking telnet (ZMODEM to rz), --connect to a port of the test, refusals.
foreach(group stdio socket connect errors)
  add_test(NAME plughost.door.${group}
           COMMAND /usr/bin/python3 ${PLUGHOST_TEST_DIR}/door_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample $<TARGET_FILE:hgd>)
  set_tests_properties(plughost.door.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()
