# The public headers include/lorvexf/ compile as pure C and as C++ and declare the contract's
# signatures: two object libraries, part of every build, that fail it on any difference.
set(PUBLIC_HEADER_CHECK ${CMAKE_CURRENT_LIST_DIR}/public_headers_check)
add_library(public_headers_c OBJECT ${PUBLIC_HEADER_CHECK}.c)
set_target_properties(public_headers_c PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF)
add_library(public_headers_cxx OBJECT ${PUBLIC_HEADER_CHECK}.cpp)
foreach(target public_headers_c public_headers_cxx)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -pedantic)
endforeach()
