# Syntax-checks each Win32 source with the mingw-w64 cross compiler.
foreach(source ${SOURCES})
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I${INCLUDE} ${source}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Win32 source does not compile: ${source}")
  endif()
  message(STATUS "compiles for Windows: ${source}")
endforeach()
