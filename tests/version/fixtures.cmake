# Test modules with version resources, and the built module that the tests read.
find_program(LLVM_CVTRES NAMES llvm-cvtres llvm-cvtres-14 REQUIRED)
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)

set(VERSION_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/version)
set(VERSION_FIXTURE_RC ${CMAKE_CURRENT_LIST_DIR}/data/fixture.rc)
set(VERSION_FIXTURES)
foreach(arch x86 x64)
  set(base ${VERSION_FIXTURE_DIR}/fixture-${arch})
  add_custom_command(
    OUTPUT ${base}.dll
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VERSION_FIXTURE_DIR}
    COMMAND ${LLVM_RC} /nologo /fo ${base}.res -- ${VERSION_FIXTURE_RC}
    COMMAND ${LLVM_CVTRES} /machine:${arch} /out:${base}.obj ${base}.res
    COMMAND ${LLD_LINK} /nologo /dll /noentry /Brepro /machine:${arch} /implib:${base}.lib
            /out:${base}.dll ${base}.obj
    DEPENDS ${VERSION_FIXTURE_RC}
    COMMENT "Building the test DLL fixture-${arch}.dll"
    VERBATIM)
  list(APPEND VERSION_FIXTURES ${base}.dll)
endforeach()
add_custom_target(version_fixtures DEPENDS ${VERSION_FIXTURES})

