# STEP=empty: makes FOLDER an empty folder. STEP=check: fails when anything
# is left in it, else removes it.
if(STEP STREQUAL "empty")
  file(REMOVE_RECURSE ${FOLDER})
  file(MAKE_DIRECTORY ${FOLDER})
else()
  file(GLOB left RELATIVE ${FOLDER} ${FOLDER}/*)
  if(left)
    message(FATAL_ERROR "left in ${FOLDER}: ${left}")
  endif()
  file(REMOVE_RECURSE ${FOLDER})
endif()
