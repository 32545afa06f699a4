# Compiles one snippet with the flags of the network library and checks the outcome:
#   cmake -DFLAGS_FILE=<response file> -DCOMPILER=<c++> -DSOURCE=<file> [-DEXPECT=<text>] -P CompileCheck.cmake
# With EXPECT, the compilation must fail and its messages must contain the text; without it,
# the snippet must compile.
foreach(var FLAGS_FILE COMPILER SOURCE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CompileCheck.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(
  COMMAND ${COMPILER} @${FLAGS_FILE} -fsyntax-only -x c++ ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(DEFINED EXPECT)
  if(result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} compiled, but it must fail with: ${EXPECT}")
  endif()
  string(FIND "${output}" "${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} failed without the expected sentence \"${EXPECT}\":\n${output}")
  endif()
  message(STATUS "${SOURCE} failed as it must: ${EXPECT}")
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} must compile:\n${output}")
endif()
