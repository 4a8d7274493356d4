# Runs the tool on the sample disk, in the current folder, and shows its
# Shift_JIS messages as UTF-8 where iconv is there to convert them.
find_program(ICONV iconv)
if(ICONV)
  execute_process(COMMAND ${TOOL} ${DISK} COMMAND ${ICONV} -f SHIFT_JIS -t UTF-8
                  RESULTS_VARIABLE status)
else()
  execute_process(COMMAND ${TOOL} ${DISK} RESULTS_VARIABLE status)
endif()
list(GET status 0 tool_status)
message(STATUS "kestrel-extract exited with status ${tool_status}; the files it wrote are in ${CMAKE_CURRENT_BINARY_DIR}")
if(NOT tool_status EQUAL 0)
  message(FATAL_ERROR "the demo run failed")
endif()
