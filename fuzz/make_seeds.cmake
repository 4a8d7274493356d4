file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
# EMULATOR: what runs the seed writer of a cross build, if anything.
execute_process(COMMAND ${EMULATOR} ${MAKE_SEEDS} ${FOLDER} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-fuzz-seeds failed: ${status}")
endif()
