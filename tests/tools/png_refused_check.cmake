# A core-only tumbleton-frame refuses --format png as bad input: exit status 2,
# one line saying why, and no file made.
#   cmake -DTOOL=... [-DEMULATOR=...] -DWORK_DIR=... -P png_refused_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${EMULATOR} ${TOOL} --rot-x 64 --format png -o ${WORK_DIR}/frame.png
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB left ${WORK_DIR}/*)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT status STREQUAL "2")
  message(FATAL_ERROR "exit status ${status}, expected 2; stderr: ${err}")
endif()
if(NOT err STREQUAL "tumbleton-frame: --format png: this tumbleton-frame was built without PNG support\n")
  message(FATAL_ERROR "unexpected message: '${err}'")
endif()
if(NOT out STREQUAL "" OR left)
  message(FATAL_ERROR "something was written: stdout '${out}', files '${left}'")
endif()
