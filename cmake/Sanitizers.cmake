# Sanitizer builds (make test-asan, make fuzz).
#   SKYCLIMB_SANITIZE: every target with AddressSanitizer and UndefinedBehaviorSanitizer; any
#     undefined behaviour stops the program (no recovery), so a test that meets one fails.
#   SKYCLIMB_FUZZ: the same with clang's fuzzer coverage in every module, and the libFuzzer
#     targets of fuzz/ (needs clang and its fuzzer runtime: scripts/install-deps.sh fuzz).
option(SKYCLIMB_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SKYCLIMB_FUZZ "Build the libFuzzer targets (clang; implies SKYCLIMB_SANITIZE)" OFF)

if(SKYCLIMB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SKYCLIMB_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(SKYCLIMB_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(SKYCLIMB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
