# The Linux program and the stand-ins that the Windows parity tests run beside the Windows
# program: `cmake -DSOURCE=... -DBUILD=... -DJOBS=... -P linux-program.cmake`.
foreach(step
    "-S;${SOURCE};-B;${BUILD};-G;Ninja;-DCMAKE_BUILD_TYPE=Release;-DLG4C_RELEASE=ON;-DLG4C_BUILD_TESTS=OFF"
    "--build;${BUILD};-j;${JOBS};--target;lg4c-downloader;orvane-standin;orvane-standin-logger")
  execute_process(COMMAND ${CMAKE_COMMAND} ${step} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status)
    message(FATAL_ERROR "cmake ${step} failed:\n${output}")
  endif()
endforeach()
