# Runs the tool on the sample disk, in the current folder, with its
# Japanese messages in UTF-8.
execute_process(COMMAND ${TOOL} --encoding=utf-8 ${DISK} RESULTS_VARIABLE status)
list(GET status 0 tool_status)
message(STATUS "kestrel-extract exited with status ${tool_status}; the files it wrote are in ${CMAKE_CURRENT_BINARY_DIR}")
if(NOT tool_status EQUAL 0)
  message(FATAL_ERROR "the demo run failed")
endif()
