# What the fuzz build and the replay tests share: the list of targets, their support
# library and the seed writer.
file(GLOB LORVEXF_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
set(LORVEXF_FUZZ_TARGETS)
foreach(source IN LISTS LORVEXF_FUZZ_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  list(APPEND LORVEXF_FUZZ_TARGETS ${name})
endforeach()

# The support library takes the shared fixtures (tests/support) with the fake host.
add_library(lorvexf_fuzz_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/fuzz_support.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/object_setup.cpp)
target_link_libraries(lorvexf_fuzz_support PUBLIC lorvexf_entry lorvexf_fakehost lorvexf_memory_files)
add_executable(fuzz_seed_writer ${CMAKE_CURRENT_LIST_DIR}/support/seed_writer.cpp)
target_link_libraries(fuzz_seed_writer PRIVATE lorvexf_fuzz_support lorvexf_entry
                      lorvexf_host lorvexf_hgd lorvexf_plughost lorvexf_fakehost)
