# Compiles a file that includes the layers below the supervision layer, which must build, and one that
# includes the screens above it, which must fail for want of the header: the layers are kept by the build.
# Called with COMPILER, VIEWS (the build's folder of layer views) and SOURCE_DIR.
set(includes -I${VIEWS}/supervision -I${VIEWS}/session -I${VIEWS}/platform)
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${includes}
                        ${SOURCE_DIR}/tests/layers/downward_include.cpp
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the supervision layer cannot include the layers below it:\n${errors}")
endif()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${includes}
                        ${SOURCE_DIR}/tests/layers/upward_include.cpp
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "the supervision layer includes the screens above it, and it builds")
endif()
if(NOT errors MATCHES "screens/main_menu.h")
  message(FATAL_ERROR "the upward include failed, but not for want of the header:\n${errors}")
endif()
