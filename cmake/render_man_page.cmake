# Renders one manual page as HTML: cmake -DMANDOC=... -DPAGE=... -DHTML=... -P
execute_process(COMMAND ${MANDOC} -T html ${PAGE} OUTPUT_FILE ${HTML}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${HTML}.part)
  message(FATAL_ERROR "mandoc could not render ${PAGE}: ${status}")
endif()
file(RENAME ${HTML}.part ${HTML})
