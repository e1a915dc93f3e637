# Compresses INPUT into OUTPUT as Debian wants its manual pages and changelog: gzip at its best
# compression, without the file's name and time, so that two builds of one source give the same bytes.
#   cmake -DGZIP=/usr/bin/gzip -DINPUT=FILE -DOUTPUT=FILE.gz -P gzip_file.cmake
execute_process(COMMAND "${GZIP}" -9nc INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}.part"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "gzip could not compress ${INPUT} (status ${status}); is gzip installed?")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
