# ORV_SANITIZE: a comma-separated list for -fsanitize (e.g. "address,undefined" or "thread").
# Applied to every target, JUCE's module sources included, so the sanitizers see the whole program.
set(ORV_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")

if(ORV_SANITIZE)
    add_compile_options(-fsanitize=${ORV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${ORV_SANITIZE})
    add_compile_definitions(ORV_SANITIZED_BUILD=1)
    if(ORV_SANITIZE MATCHES "thread")
        add_compile_definitions(ORV_TSAN_BUILD=1)
    endif()
endif()
