# Every fuzz/<name>_fuzz.cpp is a libFuzzer target <name>_fuzz linked with the module's code.
# The code under test carries coverage and sanitizer instrumentation as well.
foreach(library lorvexf_platform lorvexf_core lorvexf_tools_common)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endforeach()
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
foreach(source IN LISTS FUZZ_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE lorvexf_core lorvexf_tools_common)
endforeach()
# The tools link the instrumented libraries too, so they need the sanitizer runtimes.
foreach(tool plughost hgd)
  if(TARGET ${tool})
    target_link_options(${tool} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endforeach()
