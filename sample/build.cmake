# The sample BBS: settings, help files and library folders are copied into build/sample/,
# every file the listings name is made there (make_files.cpp), and the database tool builds
# the host database from the sources in db/.
if(TARGET hgd)
  set(SAMPLE_OUT ${CMAKE_BINARY_DIR}/sample)
  add_executable(make_sample_files ${CMAKE_CURRENT_SOURCE_DIR}/make_files.cpp)
  target_link_libraries(make_sample_files PRIVATE lorvexf_hgd)
  set_target_properties(make_sample_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SAMPLE_OUT}/maker)
  file(GLOB_RECURSE SAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/plughost.ini
       ${CMAKE_CURRENT_SOURCE_DIR}/etc/* ${CMAKE_CURRENT_SOURCE_DIR}/bbs/* ${CMAKE_CURRENT_SOURCE_DIR}/cdrom/*
       ${CMAKE_CURRENT_SOURCE_DIR}/db/*)
  add_custom_command(
    OUTPUT ${SAMPLE_OUT}/bbs/DATA/file.hgd
    # DATA goes too: the sample's ids and counts are those of a new database, whatever was
    # built or counted there before (a build over it would keep them).
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SAMPLE_OUT}/etc ${SAMPLE_OUT}/bbs/files ${SAMPLE_OUT}/bbs/lorvexf ${SAMPLE_OUT}/cdrom
            ${SAMPLE_OUT}/bbs/DATA
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SAMPLE_OUT}/bbs
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/plughost.ini ${SAMPLE_OUT}/plughost.ini
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_SOURCE_DIR}/etc ${SAMPLE_OUT}/etc
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_SOURCE_DIR}/bbs ${SAMPLE_OUT}/bbs
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_SOURCE_DIR}/cdrom ${SAMPLE_OUT}/cdrom
    # The drives of plughost.ini.
    COMMAND $<TARGET_FILE:make_sample_files> ${CMAKE_CURRENT_SOURCE_DIR}/db/bbs.ini C=${SAMPLE_OUT}/bbs
            E=${SAMPLE_OUT}/cdrom
    COMMAND $<TARGET_FILE:hgd> build ${CMAKE_CURRENT_SOURCE_DIR}/db/bbs.ini ${SAMPLE_OUT}/bbs/DATA
    DEPENDS hgd make_sample_files ${SAMPLE_FILES}
    COMMENT "Building the sample BBS in ${SAMPLE_OUT}"
    VERBATIM)
  add_custom_target(sample ALL DEPENDS ${SAMPLE_OUT}/bbs/DATA/file.hgd)
endif()
