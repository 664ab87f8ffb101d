# One interface target that carries the standard, warnings and sanitizer flags; every target links it.
add_library(ta_common INTERFACE)
target_compile_features(ta_common INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(ta_common INTERFACE -Wall -Wextra -Wpedantic)
if(TA_WERROR)
    target_compile_options(ta_common INTERFACE -Werror)
endif()
target_compile_definitions(ta_common INTERFACE QT_NO_CONTEXTLESS_CONNECT)

if(TA_SANITIZE STREQUAL "address")
    target_compile_options(ta_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
    target_link_options(ta_common INTERFACE -fsanitize=address,undefined)
elseif(TA_SANITIZE STREQUAL "thread")
    target_compile_options(ta_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(ta_common INTERFACE -fsanitize=thread)
elseif(NOT TA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TA_SANITIZE must be empty, address or thread")
endif()

