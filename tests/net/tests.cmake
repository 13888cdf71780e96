# plughost serve with real clients on the loopback: inetutils telnet in a pty read through
# pyte, raw sockets for the telnet corner cases, several callers at once, stops and crashes.
# Each group is a test of its own (a server of its own on a free port), so they run in
# parallel. Python tests use /usr/bin/python3, where Debian's pexpect and pyte are.
set(NET_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(group ansi xterm raw login callers lifecycle)
  add_test(NAME net.serve.${group}
           COMMAND /usr/bin/python3 ${NET_TEST_DIR}/serve_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample)
  set_tests_properties(net.serve.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()

# What a hostile or unlucky caller leaves behind (safety_test.py).
foreach(group guests prelogin logtext)
  add_test(NAME net.safety.${group}
           COMMAND /usr/bin/python3 ${NET_TEST_DIR}/safety_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample)
  set_tests_properties(net.safety.${group} PROPERTIES TIMEOUT 120)
endforeach()
# Attacks that take long run after ./test, in .ci/run (ctest -L attack).
add_test(NAME net.attack.budget
         COMMAND /usr/bin/python3 ${NET_TEST_DIR}/safety_test.py budget $<TARGET_FILE:plughost>
                 $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample)
set_tests_properties(net.attack.budget PROPERTIES TIMEOUT 240 LABELS attack)

# Load, faults and hostile input (load_test.py): many callers, a killed node, a stop, floods,
# a connection storm, a caller that reads nothing. Each group a server of its own.
foreach(group crowd stop flood subneg credentials storm stall)
  add_test(NAME net.load.${group}
           COMMAND /usr/bin/python3 ${NET_TEST_DIR}/load_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample)
  set_tests_properties(net.load.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endforeach()

# ZMODEM downloads through the server to lrzsz's rz, with a library of awkward files of its own;
# a whole call through the menu around the search.
foreach(group send cancel drop swap noanswer kermit call)
  add_test(NAME net.zmodem.${group}
           COMMAND /usr/bin/python3 ${NET_TEST_DIR}/zmodem_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample $<TARGET_FILE:hgd>
                   ${CMAKE_SOURCE_DIR}/sample/db)
  set_tests_properties(net.zmodem.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()

# The database rebuilt under the server (rebuild_test.py): hgd build run a few hundred times
# beside callers that search, queue and download; a kept queue and a kept result file across a
# rebuild.
foreach(group loop queue results)
  add_test(NAME net.rebuild.${group}
           COMMAND /usr/bin/python3 ${NET_TEST_DIR}/rebuild_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample $<TARGET_FILE:hgd>
                   ${CMAKE_SOURCE_DIR}/sample/db)
  set_tests_properties(net.rebuild.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

# A caller's habits (habits_test.py): Enter on a result, Esc and Ctrl-C that would end the
# call, Esc at the download prompt, a resize, the focus after a press, typing after help.
foreach(group keys screens)
  add_test(NAME net.habits.${group}
           COMMAND /usr/bin/python3 ${NET_TEST_DIR}/habits_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample)
  set_tests_properties(net.habits.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()

# SSH callers (ssh_test.py) with OpenSSH's client: logins, screens, several calls, a ZMODEM
# download over the ssh channel, the host keys and the algorithms.
foreach(group logins screens calls zmodem keys)
  add_test(NAME net.ssh.${group}
           COMMAND /usr/bin/python3 ${NET_TEST_DIR}/ssh_test.py ${group} $<TARGET_FILE:plughost>
                   $<TARGET_FILE:lorvexf> ${CMAKE_BINARY_DIR}/sample $<TARGET_FILE:hgd>
                   ${CMAKE_SOURCE_DIR}/sample/db)
  set_tests_properties(net.ssh.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()
