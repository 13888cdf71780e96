# The hgd tool end to end (build, dump against a golden file, check, errors in sources, the
# report of a build from disk, the sources of a database written back).
add_test(NAME hgd.cli
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/hgd_cli_test.sh $<TARGET_FILE:hgd>
                 ${CMAKE_CURRENT_LIST_DIR}/data ${CMAKE_CURRENT_BINARY_DIR}/hgd-cli
                 ${CMAKE_SOURCE_DIR}/sample/db/bbs.ini)
# The built sample's files against its listings (sizes, dates, whole archives).
add_test(NAME sample.files
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sample_files_test.sh $<TARGET_FILE:hgd>
                 ${CMAKE_SOURCE_DIR}/sample/db ${CMAKE_BINARY_DIR}/sample
                 ${CMAKE_CURRENT_BINARY_DIR}/sample-files)
