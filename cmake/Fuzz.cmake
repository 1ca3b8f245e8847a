# ORV_FUZZ: libFuzzer targets for the state and preset-document parsers (fuzz/, target
# orvvix_fuzzers). Needs clang; every target, JUCE's module sources included, is built with
# coverage instrumentation and AddressSanitizer/UndefinedBehaviorSanitizer.
option(ORV_FUZZ "Build the libFuzzer targets (configure with CMAKE_CXX_COMPILER=clang++)" OFF)

if(ORV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORV_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(ORV_SANITIZED_BUILD=1)
endif()
